#include "Linux/AtSpi/AtSpiElement.h"

#include "Linux/AtSpi/ToolkitText.h"

#include <QRect>

#include <algorithm>

namespace zindle {
namespace {

using State = AtSpiBus::State;

constexpr int childLimit = 512;
constexpr int windowSearchDepth = 64;

// Reads an error as absent, and frees it.
bool failed(GError*& error)
{
    if (!error)
        return false;
    g_error_free(error);
    error = nullptr;
    return true;
}

QString takeString(gchar* chars)
{
    QString text = QString::fromUtf8(chars);
    g_free(chars);
    return text;
}

// GTK 4 tells a hidden entry (`gtk_entry_set_visibility(false)`, as zenity's password dialog) by no role of its own:
// it is a plain text whose line, as shown, is one mask character repeated in place of the text itself.
bool showsMaskedText(AtspiAccessible* accessible)
{
    AtspiText* text = atspi_accessible_get_text_iface(accessible);
    if (!text)
        return false;
    GError* error = nullptr;
    QString content;
    QString shown;
    if (const gint count = atspi_text_get_character_count(text, &error); !failed(error) && count > 0) {
        content = takeString(atspi_text_get_text(text, 0, count, &error));
        AtspiTextRange* line =
            failed(error) ? nullptr : atspi_text_get_string_at_offset(text, 0, ATSPI_TEXT_GRANULARITY_LINE, &error);
        if (!failed(error) && line)
            shown = takeString(line->content);
        g_free(line);
    }
    g_object_unref(text);
    if (shown.endsWith(u'\n'))
        shown.chop(1);
    const bool oneCharacter = !shown.isEmpty() && shown.count(shown.front()) == shown.size();
    return oneCharacter && !shown.front().isLetterOrNumber() && shown != content.section(u'\n', 0, 0);
}

std::optional<AccessibleRole> roleOf(AtspiAccessible* accessible)
{
    GError* error = nullptr;
    const AtspiRole role = atspi_accessible_get_role(accessible, &error);
    if (failed(error))
        return std::nullopt;
    if ((role == ATSPI_ROLE_TEXT || role == ATSPI_ROLE_ENTRY) && showsMaskedText(accessible))
        return AccessibleRole::passwordText;
    switch (role) {
    case ATSPI_ROLE_APPLICATION:
        return AccessibleRole::application;
    case ATSPI_ROLE_FRAME:
    case ATSPI_ROLE_WINDOW:
    case ATSPI_ROLE_DIALOG:
        return AccessibleRole::window;
    case ATSPI_ROLE_ENTRY:
        return AccessibleRole::textField;
    case ATSPI_ROLE_TEXT:
        return AccessibleRole::textArea;
    case ATSPI_ROLE_TERMINAL:
        return AccessibleRole::terminal;
    case ATSPI_ROLE_COMBO_BOX:
        return AccessibleRole::comboBox;
    case ATSPI_ROLE_PASSWORD_TEXT:
        return AccessibleRole::passwordText;
    case ATSPI_ROLE_DOCUMENT_WEB:
        return AccessibleRole::webArea;
    case ATSPI_ROLE_LABEL:
    case ATSPI_ROLE_STATIC:
        return AccessibleRole::staticText;
    case ATSPI_ROLE_PANEL:
    case ATSPI_ROLE_FILLER:
    case ATSPI_ROLE_SECTION:
        return AccessibleRole::group;
    case ATSPI_ROLE_UNKNOWN:
        return AccessibleRole::unknown;
    default:
        return AccessibleRole::other;
    }
}

std::optional<AccessibleStates> statesOf(AtspiAccessible* accessible)
{
    AtspiStateSet* set = atspi_accessible_get_state_set(accessible);
    if (!set)
        return std::nullopt;
    static const std::pair<AtspiStateType, AccessibleState> known[] = {
        {ATSPI_STATE_FOCUSED, AccessibleState::focused},
        {ATSPI_STATE_FOCUSABLE, AccessibleState::focusable},
        {ATSPI_STATE_EDITABLE, AccessibleState::editable},
        {ATSPI_STATE_READ_ONLY, AccessibleState::readOnly},
        {ATSPI_STATE_ACTIVE, AccessibleState::active},
        {ATSPI_STATE_SHOWING, AccessibleState::showing},
        {ATSPI_STATE_ENABLED, AccessibleState::enabled},
        // GTK 4 says only that a control takes input, never that it is enabled.
        {ATSPI_STATE_SENSITIVE, AccessibleState::enabled},
        {ATSPI_STATE_SELECTED, AccessibleState::selected},
        {ATSPI_STATE_CHECKED, AccessibleState::checked},
        {ATSPI_STATE_MULTI_LINE, AccessibleState::multiLine},
        {ATSPI_STATE_PRESSED, AccessibleState::pressed},
        {ATSPI_STATE_INDETERMINATE, AccessibleState::indeterminate},
        {ATSPI_STATE_SELECTABLE, AccessibleState::selectable},
    };
    AccessibleStates states;
    for (const auto& [atspi, ours] : known) {
        if (atspi_state_set_contains(set, atspi))
            states |= ours;
    }
    // A set that holds nothing at all comes from an app that did not answer.
    const bool defunct = atspi_state_set_contains(set, ATSPI_STATE_DEFUNCT) || atspi_state_set_is_empty(set);
    g_object_unref(set);
    if (defunct)
        return std::nullopt;
    return states;
}

// `units`, when given, are those of the app the element belongs to, known from an element read before it.
std::optional<ToolkitText> readText(
    State& state, AtspiAccessible* accessible, std::optional<ToolkitUnits> units = std::nullopt)
{
    AtspiText* text = atspi_accessible_get_text_iface(accessible);
    if (!text)
        return std::nullopt;
    GError* error = nullptr;
    // To the count's end, not to -1: GTK 4 answers -1 with no text at all.
    gint count = atspi_text_get_character_count(text, &error);
    if (failed(error) || count < 0)
        count = -1;
    gchar* chars = atspi_text_get_text(text, 0, count, &error);
    g_object_unref(text);
    if (failed(error))
        return std::nullopt;
    return ToolkitText{units.value_or(unitsOfToolkit(toolkitOf(state, accessible))), takeString(chars)};
}

struct ToolkitSelection
{
    int start = 0;
    int end = 0;
    int caret = -1; // -1 when the toolkit did not say
};

// The selection and the caret in the toolkit's own offsets; an empty selection is the caret alone.
std::optional<ToolkitSelection> readSelection(AtspiAccessible* accessible)
{
    AtspiText* text = atspi_accessible_get_text_iface(accessible);
    if (!text)
        return std::nullopt;
    GError* error = nullptr;
    ToolkitSelection result;
    const gint caret = atspi_text_get_caret_offset(text, &error);
    if (!failed(error))
        result.caret = std::max(caret, -1);
    bool selected = false;
    const gint count = atspi_text_get_n_selections(text, &error);
    if (!failed(error) && count > 0) {
        if (AtspiRange* range = atspi_text_get_selection(text, 0, &error); !failed(error) && range) {
            result.start = std::min(range->start_offset, range->end_offset);
            result.end = std::max(range->start_offset, range->end_offset);
            selected = result.start >= 0 && result.end > result.start;
            g_free(range);
        }
    }
    g_object_unref(text);
    if (selected)
        return result;
    if (result.caret < 0)
        return std::nullopt;
    result.start = result.end = result.caret;
    return result;
}

std::optional<TextRange> utf16Selection(const ToolkitText& text, AtspiAccessible* accessible)
{
    const auto selection = readSelection(accessible);
    if (!selection)
        return std::nullopt;
    const qsizetype start = text.selectionEndToUtf16(selection->start);
    const qsizetype end = text.selectionEndToUtf16(selection->end);
    if (text.units == ToolkitUnits::codePointsWithShiftedSelection && selection->caret >= 0) {
        // Chromium keeps reporting a selection for a while after it collapsed; its caret is always right, and a
        // live selection has it at one end.
        const qsizetype caret = text.toUtf16(selection->caret);
        if (caret != start && caret != end)
            return TextRange{caret, 0};
    }
    return TextRange{start, end - start};
}

// A page's editable area holds one U+FFFC for each paragraph or other element inside it, whose text is that
// element's own. The text the user sees puts each one's text in its place, a block on a line of its own.
struct VisibleText
{
    QString text;
    std::optional<TextRange> selection;
};

constexpr int embeddingDepth = 8;
constexpr char16_t embeddedObject = 0xFFFC;

struct Embedded
{
    int offset; // in the toolkit's units
    AtspiAccessible* element; // owned
};

std::vector<Embedded> embeddedElements(AtspiAccessible* accessible)
{
    std::vector<Embedded> found;
    AtspiHypertext* hypertext = atspi_accessible_get_hypertext_iface(accessible);
    if (!hypertext)
        return found;
    GError* error = nullptr;
    const gint count = atspi_hypertext_get_n_links(hypertext, &error);
    for (gint index = 0; !failed(error) && index < std::min(count, childLimit); ++index) {
        AtspiHyperlink* link = atspi_hypertext_get_link(hypertext, index, &error);
        if (failed(error) || !link)
            continue;
        const gint offset = atspi_hyperlink_get_start_index(link, &error);
        AtspiAccessible* element = failed(error) ? nullptr : atspi_hyperlink_get_object(link, 0, &error);
        if (!failed(error) && element)
            found.push_back({offset, element});
        else if (element)
            g_object_unref(element);
        g_object_unref(link);
    }
    g_object_unref(hypertext);
    std::sort(found.begin(), found.end(), [](const Embedded& a, const Embedded& b) { return a.offset < b.offset; });
    return found;
}

bool isBlock(AtspiAccessible* accessible)
{
    GError* error = nullptr;
    GHashTable* attributes = atspi_accessible_get_attributes(accessible, &error);
    if (failed(error) || !attributes)
        return false;
    const auto* display = static_cast<const gchar*>(g_hash_table_lookup(attributes, "display"));
    const bool block = display && !g_str_has_prefix(display, "inline");
    g_hash_table_unref(attributes);
    return block;
}

std::optional<VisibleText> readVisible(
    State& state, AtspiAccessible* accessible, int depth = 0, std::optional<ToolkitUnits> units = std::nullopt)
{
    const auto text = readText(state, accessible, units);
    if (!text)
        return std::nullopt;
    VisibleText own{text->visible(), utf16Selection(*text, accessible)};
    if (depth >= embeddingDepth || !own.text.contains(QChar(embeddedObject)))
        return own;
    std::vector<Embedded> embedded = embeddedElements(accessible);
    if (embedded.empty())
        return own;

    struct Span
    {
        qsizetype own; // where its U+FFFC stands
        std::optional<TextRange> selection; // inside it, in the whole text
    };
    VisibleText whole;
    std::vector<qsizetype> wholeAt(own.text.size() + 1, -1); // each position of the own text in the whole
    std::vector<Span> spans;
    qsizetype from = 0;
    bool afterBlock = false;
    auto appendOwn = [&](qsizetype end) {
        if (afterBlock && end > from && own.text.at(from) != u'\n' && !whole.text.endsWith(u'\n'))
            whole.text += u'\n';
        afterBlock = false;
        for (qsizetype index = from; index <= end; ++index)
            wholeAt[index] = whole.text.size() + (index - from);
        whole.text += QStringView(own.text).mid(from, end - from);
    };
    for (const Embedded& element : embedded) {
        const qsizetype at = text->toUtf16(element.offset);
        if (at >= from && at < own.text.size() && own.text.at(at) == QChar(embeddedObject)) {
            appendOwn(at);
            const bool block = isBlock(element.element);
            if (block && !whole.text.isEmpty() && !whole.text.endsWith(u'\n'))
                whole.text += u'\n';
            const qsizetype start = whole.text.size();
            wholeAt[at] = start;
            Span span{at, std::nullopt};
            if (auto inner = readVisible(state, element.element, depth + 1, text->units)) {
                whole.text += inner->text;
                if (inner->selection)
                    span.selection = TextRange{start + inner->selection->location, inner->selection->length};
            }
            spans.push_back(span);
            afterBlock = block;
            from = at + 1;
        }
        g_object_unref(element.element);
    }
    appendOwn(own.text.size());

    if (own.selection) {
        const qsizetype start = own.selection->location;
        const qsizetype end = start + own.selection->length;
        const auto spanAt = [&](qsizetype position) {
            return std::find_if(spans.begin(), spans.end(), [&](const Span& span) { return span.own == position; });
        };
        // An end that falls inside an element is where that element says it is.
        qsizetype wholeStart = wholeAt[std::clamp(start, qsizetype(0), own.text.size())];
        if (auto span = spanAt(start); span != spans.end() && span->selection)
            wholeStart = span->selection->location;
        qsizetype wholeEnd = wholeStart;
        if (end > start) {
            wholeEnd = wholeAt[std::clamp(end, qsizetype(0), own.text.size())];
            if (auto span = spanAt(end - 1); span != spans.end() && span->selection)
                wholeEnd = span->selection->location + span->selection->length;
        } else if (auto span = spanAt(start); span != spans.end() && span->selection) {
            wholeEnd = span->selection->location + span->selection->length;
        }
        if (wholeStart >= 0 && wholeEnd >= wholeStart)
            whole.selection = TextRange{wholeStart, wholeEnd - wholeStart};
    }
    return whole;
}

AtspiAccessible* parentOf(AtspiAccessible* accessible)
{
    GError* error = nullptr;
    AtspiAccessible* parent = atspi_accessible_get_parent(accessible, &error);
    if (failed(error))
        return nullptr;
    return parent;
}

bool hasState(AtspiAccessible* accessible, AtspiStateType type)
{
    AtspiStateSet* set = atspi_accessible_get_state_set(accessible);
    if (!set)
        return false;
    const bool holds = atspi_state_set_contains(set, type);
    g_object_unref(set);
    return holds;
}

// The first descendant in the given states, through the app's own search where it offers one.
AtspiAccessible* descendantIn(AtspiAccessible* root, std::initializer_list<AtspiStateType> wanted)
{
    AtspiCollection* collection = atspi_accessible_get_collection_iface(root);
    if (!collection)
        return nullptr;
    GArray* types = g_array_new(false, false, sizeof(AtspiStateType));
    for (AtspiStateType type : wanted)
        g_array_append_val(types, type);
    AtspiStateSet* states = atspi_state_set_new(types);
    g_array_free(types, true);
    AtspiMatchRule* rule = atspi_match_rule_new(states, ATSPI_Collection_MATCH_ALL, nullptr, ATSPI_Collection_MATCH_ALL,
        nullptr, ATSPI_Collection_MATCH_ALL, nullptr, ATSPI_Collection_MATCH_ALL, false);
    g_object_unref(states);
    GError* error = nullptr;
    GArray* matches =
        atspi_collection_get_matches(collection, rule, ATSPI_Collection_SORT_ORDER_CANONICAL, 1, true, &error);
    g_object_unref(rule);
    g_object_unref(collection);
    AtspiAccessible* found = nullptr;
    if (!failed(error) && matches) {
        if (matches->len > 0)
            found = static_cast<AtspiAccessible*>(g_object_ref(g_array_index(matches, AtspiAccessible*, 0)));
        for (guint index = 0; index < matches->len; ++index)
            g_object_unref(g_array_index(matches, AtspiAccessible*, index));
    }
    if (matches)
        g_array_free(matches, true);
    return found;
}

AtspiAccessible* activeWindowOf(AtspiAccessible* app)
{
    GError* error = nullptr;
    const gint count = atspi_accessible_get_child_count(app, &error);
    if (failed(error))
        return nullptr;
    for (gint index = 0; index < std::min(count, childLimit); ++index) {
        AtspiAccessible* child = atspi_accessible_get_child_at_index(app, index, &error);
        if (failed(error) || !child)
            continue;
        if (hasState(child, ATSPI_STATE_ACTIVE))
            return child;
        g_object_unref(child);
    }
    return nullptr;
}

} // namespace

AtSpiElement::AtSpiElement(std::shared_ptr<AtSpiBus> bus, AtspiAccessible* owned)
    : bus_(std::move(bus)), accessible_(owned), busName_(busNameOf(owned)), path_(pathOf(owned))
{}

AtSpiElement::~AtSpiElement()
{
    bus_->worker.post([accessible = accessible_] { g_object_unref(accessible); });
}

bool AtSpiElement::same(const AccessibleElement& other) const
{
    const auto* element = dynamic_cast<const AtSpiElement*>(&other);
    return element && element->busName_ == busName_ && element->path_ == path_;
}

Task<ElementRef> AtSpiElement::wrapped(std::function<AtspiAccessible*(State&)> job)
{
    AtspiAccessible* found = co_await bus_->call(std::move(job));
    co_return found ? wrapElement(bus_, found) : nullptr;
}

Task<std::optional<qint64>> AtSpiElement::pid()
{
    co_return co_await bus_->call([accessible = accessible_](State& state) { return processOf(state, accessible); });
}

Task<std::optional<AccessibleRole>> AtSpiElement::role()
{
    co_return co_await bus_->call([accessible = accessible_](State&) { return roleOf(accessible); });
}

Task<QString> AtSpiElement::roleName()
{
    co_return co_await bus_->call([accessible = accessible_](State&) {
        GError* error = nullptr;
        gchar* name = atspi_accessible_get_role_name(accessible, &error);
        return failed(error) ? QString() : takeString(name);
    });
}

Task<std::optional<QString>> AtSpiElement::name()
{
    co_return co_await bus_->call([accessible = accessible_](State&) -> std::optional<QString> {
        GError* error = nullptr;
        gchar* name = atspi_accessible_get_name(accessible, &error);
        if (failed(error))
            return std::nullopt;
        return takeString(name);
    });
}

Task<std::optional<QString>> AtSpiElement::label()
{
    co_return co_await bus_->call([accessible = accessible_](State&) -> std::optional<QString> {
        GError* error = nullptr;
        std::optional<QString> label;
        if (GArray* relations = atspi_accessible_get_relation_set(accessible, &error); !failed(error) && relations) {
            for (guint index = 0; index < relations->len && !label; ++index) {
                AtspiRelation* relation = g_array_index(relations, AtspiRelation*, index);
                if (atspi_relation_get_relation_type(relation) != ATSPI_RELATION_LABELLED_BY ||
                    atspi_relation_get_n_targets(relation) < 1)
                    continue;
                if (AtspiAccessible* target = atspi_relation_get_target(relation, 0)) {
                    gchar* name = atspi_accessible_get_name(target, &error);
                    if (!failed(error) && name && *name)
                        label = takeString(name);
                    else
                        g_free(name);
                    g_object_unref(target);
                }
            }
            for (guint index = 0; index < relations->len; ++index)
                g_object_unref(g_array_index(relations, AtspiRelation*, index));
            g_array_free(relations, true);
        }
        if (label)
            return label;
        GHashTable* attributes = atspi_accessible_get_attributes(accessible, &error);
        if (failed(error) || !attributes)
            return std::nullopt;
        const auto* placeholder = static_cast<const gchar*>(g_hash_table_lookup(attributes, "placeholder-text"));
        if (placeholder && *placeholder)
            label = QString::fromUtf8(placeholder);
        g_hash_table_unref(attributes);
        return label;
    });
}

Task<std::optional<QString>> AtSpiElement::description()
{
    co_return co_await bus_->call([accessible = accessible_](State&) -> std::optional<QString> {
        GError* error = nullptr;
        gchar* description = atspi_accessible_get_description(accessible, &error);
        if (failed(error))
            return std::nullopt;
        return takeString(description);
    });
}

Task<std::optional<QString>> AtSpiElement::documentURL()
{
    co_return co_await bus_->call([accessible = accessible_](State&) -> std::optional<QString> {
        AtspiDocument* document = atspi_accessible_get_document_iface(accessible);
        if (!document)
            return std::nullopt;
        std::optional<QString> url;
        // Browsers say "DocURL", WebKit "URI".
        for (gchar* key : {const_cast<gchar*>("DocURL"), const_cast<gchar*>("URI")}) {
            GError* error = nullptr;
            gchar* value = atspi_document_get_document_attribute_value(document, key, &error);
            if (!failed(error) && value && *value) {
                url = takeString(value);
                break;
            }
            g_free(value);
        }
        g_object_unref(document);
        return url;
    });
}

Task<std::optional<AccessibleStates>> AtSpiElement::states()
{
    co_return co_await bus_->call([accessible = accessible_](State&) { return statesOf(accessible); });
}

Task<ElementRef> AtSpiElement::parent()
{
    co_return co_await wrapped([accessible = accessible_](State&) { return parentOf(accessible); });
}

Task<std::vector<ElementRef>> AtSpiElement::children()
{
    std::vector<AtspiAccessible*> found = co_await bus_->call([accessible = accessible_](State&) {
        std::vector<AtspiAccessible*> children;
        GError* error = nullptr;
        const gint count = atspi_accessible_get_child_count(accessible, &error);
        if (failed(error))
            return children;
        for (gint index = 0; index < std::min(count, childLimit); ++index) {
            AtspiAccessible* child = atspi_accessible_get_child_at_index(accessible, index, &error);
            if (!failed(error) && child)
                children.push_back(child);
        }
        return children;
    });
    std::vector<ElementRef> elements;
    for (AtspiAccessible* child : found)
        elements.push_back(wrapElement(bus_, child));
    co_return elements;
}

Task<ElementRef> AtSpiElement::window()
{
    co_return co_await wrapped([accessible = accessible_](State&) -> AtspiAccessible* {
        AtspiAccessible* current = static_cast<AtspiAccessible*>(g_object_ref(accessible));
        for (int depth = 0; depth < windowSearchDepth && current; ++depth) {
            AtspiAccessible* parent = parentOf(current);
            if (!parent)
                break;
            if (roleOf(parent) == AccessibleRole::application) {
                g_object_unref(parent);
                return roleOf(current) == AccessibleRole::window ? current : (g_object_unref(current), nullptr);
            }
            g_object_unref(current);
            current = parent;
        }
        if (current)
            g_object_unref(current);
        return nullptr;
    });
}

Task<ElementRef> AtSpiElement::focusedElement()
{
    co_return co_await wrapped([accessible = accessible_](State& state) -> AtspiAccessible* {
        if (roleOf(accessible) == AccessibleRole::application) {
            // AT-SPI has no question for an app's focus: the last focus event answers it.
            if (state.lastFocus && busNameOf(state.lastFocus) == busNameOf(accessible))
                return static_cast<AtspiAccessible*>(g_object_ref(state.lastFocus));
            AtspiAccessible* window = activeWindowOf(accessible);
            if (!window)
                return nullptr;
            AtspiAccessible* found = descendantIn(window, {ATSPI_STATE_FOCUSED});
            g_object_unref(window);
            return found;
        }
        // A text view's viewport claims the focus too; the editable one is the field.
        if (AtspiAccessible* field = descendantIn(accessible, {ATSPI_STATE_FOCUSED, ATSPI_STATE_EDITABLE}))
            return field;
        return descendantIn(accessible, {ATSPI_STATE_FOCUSED});
    });
}

Task<ElementRef> AtSpiElement::focusedWindow()
{
    co_return co_await wrapped([accessible = accessible_](State&) { return activeWindowOf(accessible); });
}

Task<std::optional<QString>> AtSpiElement::value()
{
    co_return co_await bus_->call([accessible = accessible_](State& state) -> std::optional<QString> {
        if (auto text = readVisible(state, accessible))
            return text->text;
        return std::nullopt;
    });
}

Task<std::optional<TextRange>> AtSpiElement::selection()
{
    co_return co_await bus_->call([accessible = accessible_](State& state) -> std::optional<TextRange> {
        if (auto text = readVisible(state, accessible))
            return text->selection;
        return std::nullopt;
    });
}

Task<std::optional<QString>> AtSpiElement::selectedText()
{
    co_return co_await bus_->call([accessible = accessible_](State& state) -> std::optional<QString> {
        const auto text = readVisible(state, accessible);
        if (!text || !text->selection)
            return std::nullopt;
        return text->text.mid(text->selection->location, text->selection->length);
    });
}

Task<std::optional<QString>> AtSpiElement::text(TextRange range)
{
    co_return co_await bus_->call([accessible = accessible_, range](State& state) -> std::optional<QString> {
        const auto text = readVisible(state, accessible);
        if (!text || range.location < 0 || range.length < 0 || range.location + range.length > text->text.size())
            return std::nullopt;
        return text->text.mid(range.location, range.length);
    });
}

Task<std::optional<bool>> AtSpiElement::canReplaceSelection()
{
    co_return co_await bus_->call([accessible = accessible_](State&) -> std::optional<bool> {
        AtspiEditableText* editable = atspi_accessible_get_editable_text_iface(accessible);
        if (editable)
            g_object_unref(editable);
        return editable != nullptr;
    });
}

Task<EditOutcome> AtSpiElement::replaceSelection(QString replacement)
{
    co_return co_await bus_->call([accessible = accessible_, replacement](State& state) {
        AtspiEditableText* editable = atspi_accessible_get_editable_text_iface(accessible);
        const auto before = readText(state, accessible);
        const auto selection = readSelection(accessible);
        if (!editable || !before || !selection) {
            if (editable)
                g_object_unref(editable);
            return EditOutcome::unsupported;
        }
        GError* error = nullptr;
        EditOutcome outcome = EditOutcome::done;
        // Replacing is two edits: the selection goes, then the text goes in at the caret.
        if (selection->end > selection->start) {
            atspi_editable_text_delete_text(editable, selection->start, selection->end, &error);
            if (failed(error)) {
                const auto after = readText(state, accessible);
                outcome = after && after->raw == before->raw ? EditOutcome::unsupported : EditOutcome::failed;
            }
        }
        if (outcome == EditOutcome::done) {
            const QByteArray utf8 = replacement.toUtf8();
            atspi_editable_text_insert_text(editable, selection->start, utf8.constData(),
                insertionLength(toolkitOf(state, accessible), replacement), &error);
            if (failed(error)) {
                // A busy app may answer after the short time-out and still have made the edit: a field that
                // changed is left to the read-back to judge.
                const auto after = readText(state, accessible);
                outcome = after && after->raw != before->raw ? EditOutcome::done : EditOutcome::failed;
            }
        }
        g_object_unref(editable);
        return outcome;
    });
}

Task<std::vector<QString>> AtSpiElement::actions()
{
    co_return co_await bus_->call([accessible = accessible_](State&) {
        std::vector<QString> names;
        AtspiAction* action = atspi_accessible_get_action_iface(accessible);
        if (!action)
            return names;
        GError* error = nullptr;
        const gint count = atspi_action_get_n_actions(action, &error);
        for (gint index = 0; !failed(error) && index < count; ++index) {
            gchar* name = atspi_action_get_action_name(action, index, &error);
            if (!failed(error))
                names.push_back(takeString(name));
        }
        g_object_unref(action);
        return names;
    });
}

Task<bool> AtSpiElement::doAction(QString wanted)
{
    co_return co_await bus_->call([accessible = accessible_, wanted](State&) {
        AtspiAction* action = atspi_accessible_get_action_iface(accessible);
        if (!action)
            return false;
        GError* error = nullptr;
        bool done = false;
        const gint count = atspi_action_get_n_actions(action, &error);
        for (gint index = 0; !failed(error) && index < count && !done; ++index) {
            gchar* name = atspi_action_get_action_name(action, index, &error);
            if (!failed(error) && takeString(name) == wanted)
                done = atspi_action_do_action(action, index, &error) && !failed(error);
        }
        g_object_unref(action);
        return done;
    });
}

Task<bool> AtSpiElement::grabFocus()
{
    co_return co_await bus_->call([accessible = accessible_](State&) {
        AtspiComponent* component = atspi_accessible_get_component_iface(accessible);
        if (!component)
            return false;
        GError* error = nullptr;
        const bool done = atspi_component_grab_focus(component, &error) && !failed(error);
        g_object_unref(component);
        return done;
    });
}

namespace {

std::optional<QRect> extentsOf(AtspiAccessible* accessible)
{
    AtspiComponent* component = atspi_accessible_get_component_iface(accessible);
    if (!component)
        return std::nullopt;
    GError* error = nullptr;
    AtspiRect* extents = atspi_component_get_extents(component, ATSPI_COORD_TYPE_SCREEN, &error);
    g_object_unref(component);
    if (failed(error) || !extents)
        return std::nullopt;
    const QRect rect(extents->x, extents->y, extents->width, extents->height);
    g_free(extents);
    return rect;
}

// Toolkits that leave out the orientation states still draw a vertical bar taller than wide.
bool runsAlong(AtspiAccessible* bar, Qt::Orientation orientation)
{
    if (hasState(bar, ATSPI_STATE_VERTICAL) || hasState(bar, ATSPI_STATE_HORIZONTAL))
        return hasState(bar, orientation == Qt::Vertical ? ATSPI_STATE_VERTICAL : ATSPI_STATE_HORIZONTAL);
    const auto extents = extentsOf(bar);
    return extents && (orientation == Qt::Vertical) == (extents->height() > extents->width());
}

// The container's own scroll bar along `orientation`, owned by the caller. GTK puts it among the container's
// children, Qt one level further down, in a holder of its own.
AtspiAccessible* scrollBarOf(AtspiAccessible* container, Qt::Orientation orientation, int levels = 2)
{
    GError* error = nullptr;
    const gint count = atspi_accessible_get_child_count(container, &error);
    for (gint index = 0; !failed(error) && index < count; ++index) {
        AtspiAccessible* child = atspi_accessible_get_child_at_index(container, index, &error);
        if (failed(error) || !child)
            continue;
        const AtspiRole role = atspi_accessible_get_role(child, &error);
        if (!failed(error) && role == ATSPI_ROLE_SCROLL_BAR && runsAlong(child, orientation))
            return child;
        AtspiAccessible* inner = !failed(error) && role != ATSPI_ROLE_SCROLL_BAR && levels > 1
            ? scrollBarOf(child, orientation, levels - 1)
            : nullptr;
        g_object_unref(child);
        if (inner)
            return inner;
    }
    return nullptr;
}

// One page is what the container shows along the bar, in the bar's units, which the toolkits keep in pixels.
std::optional<double> pageLength(AtspiAccessible* container, Qt::Orientation orientation)
{
    const auto extents = extentsOf(container);
    if (!extents)
        return std::nullopt;
    const double length = orientation == Qt::Vertical ? extents->height() : extents->width();
    return length > 0 ? std::optional(length) : std::nullopt;
}

} // namespace

Task<bool> AtSpiElement::scrollPage(Qt::Orientation orientation, bool forward)
{
    co_return co_await bus_->call([accessible = accessible_, orientation, forward](State&) {
        // A list or table scrolls by the bar of the scroll pane around it.
        AtspiAccessible* container = accessible;
        AtspiAccessible* bar = scrollBarOf(container, orientation);
        AtspiAccessible* parent = bar ? nullptr : parentOf(accessible);
        if (parent) {
            container = parent;
            bar = scrollBarOf(container, orientation, 1);
        }
        const auto page = bar ? pageLength(container, orientation) : std::nullopt;
        if (parent)
            g_object_unref(parent);
        if (!bar)
            return false;
        AtspiValue* value = atspi_accessible_get_value_iface(bar);
        bool moved = false;
        if (value && page) {
            GError* error = nullptr;
            const double current = atspi_value_get_current_value(value, &error);
            const double lowest = failed(error) ? current : atspi_value_get_minimum_value(value, &error);
            const double highest = failed(error) ? current : atspi_value_get_maximum_value(value, &error);
            const double target = std::clamp(current + (forward ? *page : -*page), lowest, highest);
            if (!failed(error) && target != current)
                moved = atspi_value_set_current_value(value, target, &error) && !failed(error);
        }
        if (value)
            g_object_unref(value);
        g_object_unref(bar);
        return moved;
    });
}

ElementRef wrapElement(std::shared_ptr<AtSpiBus> bus, AtspiAccessible* owned)
{
    return std::make_shared<AtSpiElement>(std::move(bus), owned);
}

} // namespace zindle
