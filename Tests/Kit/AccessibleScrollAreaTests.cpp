#include "Kit/AccessibleScrollArea.h"

#include <QAccessible>
#include <QPlainTextEdit>
#include <QScrollArea>
#include <QScrollBar>
#include <QTest>

#include <gtest/gtest.h>

namespace zindle {
namespace {

// A screen reader counts a scroll area's children and then asks for each by its index; a page that shrinks in
// between takes the vertical bar away, and the index that was the bar's must be answered with none.
TEST(ScrollAreaAccessibility, AChildAskedByAnIndexThatWentAsTheBarHidIsNone)
{
    installScrollAreaAccessibility();
    QScrollArea area;
    area.setWidgetResizable(true);
    area.setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    auto* page = new QWidget;
    page->setMinimumHeight(2000);
    area.setWidget(page);
    area.resize(300, 300);
    area.show();
    ASSERT_TRUE(QTest::qWaitFor([&] { return area.verticalScrollBar()->isVisible(); }));

    QAccessibleInterface* scroll = QAccessible::queryAccessibleInterface(&area);
    ASSERT_TRUE(scroll);
    EXPECT_EQ(scroll->role(), QAccessible::Client);
    ASSERT_EQ(scroll->childCount(), 2);
    ASSERT_TRUE(scroll->child(0) && scroll->child(1));
    EXPECT_EQ(scroll->child(0)->object(), area.viewport());
    EXPECT_EQ(scroll->child(1)->object(), area.verticalScrollBar()->parentWidget());
    EXPECT_EQ(scroll->indexOfChild(scroll->child(1)), 1);
    EXPECT_EQ(scroll->child(1)->parent(), scroll);

    page->setMinimumHeight(50);
    ASSERT_TRUE(QTest::qWaitFor([&] { return !area.verticalScrollBar()->isVisible(); }));
    EXPECT_EQ(scroll->childCount(), 1);
    EXPECT_EQ(scroll->child(1), nullptr);
    EXPECT_EQ(scroll->child(-1), nullptr);
    ASSERT_TRUE(scroll->child(0));
    EXPECT_EQ(scroll->child(0)->object(), area.viewport());
    EXPECT_EQ(scroll->childAt(area.mapToGlobal(QPoint(290, 10)).x(), area.mapToGlobal(QPoint(290, 10)).y()),
        scroll->child(0));

    // A text edit is a scroll area too, and keeps the interface that gives its text.
    QPlainTextEdit editor(QStringLiteral("Hello"));
    QAccessibleInterface* text = QAccessible::queryAccessibleInterface(&editor);
    ASSERT_TRUE(text);
    EXPECT_EQ(text->role(), QAccessible::EditableText);
    ASSERT_TRUE(text->textInterface());
    EXPECT_EQ(text->textInterface()->text(0, 5), QStringLiteral("Hello"));
}

} // namespace
} // namespace zindle
