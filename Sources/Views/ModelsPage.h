/*
 * Declares a settings page as a Qt widget that is handed its services by reference and keeps
 * pointers to the controls it shows. Private builders each return one section as a plain widget,
 * while the controls that need later access are held in members. The refresh methods take no
 * arguments, so they work from those members and the referenced services. Public accessors hand
 * out the same live controls, so a caller sees and can change what is on screen.
 */
#pragma once
// The models page: the route choice of the processing page, then the settings of the chosen route (the local
// models, or the cleanup provider's key and models with streaming speech), the timings of recent dictations and
// the natural-cleanup switch. It keeps no state of its own and follows the app in place. Main thread.

#include <QWidget>

#include <array>
#include <vector>

class QLabel;
class QLineEdit;
class QProgressBar;
class QPushButton;

namespace zindle {

class AppShared;
class ComparisonEntry;
class NotesLibrary;
class Transforms;
class NoteProjects;
class SpeedChecks;
class LocalModelsState;
class ProviderKeys;
class BrandButton;
class DisclosureGroup;
class ModeCard;
class ModelComparison;
class SegmentedPicker;
class SelectableText;
class Switch;
// Declared with struct where the others use class; keep each keyword in step with its definition,
// since some compilers encode it in linker names.
struct WindowState;

class ModelsPage final : public QWidget
{
    Q_OBJECT
public:
    // The services are taken by reference and kept, so none can be null and each must outlive the
    // page. Only the parent may be null, which makes the page a top-level widget that its creator
    // must delete.
    ModelsPage(AppShared& app, ProviderKeys& keys, LocalModelsState& localModels, SpeedChecks& speedChecks,
        NoteProjects& projects, Transforms& transforms, NotesLibrary& library, ComparisonEntry& comparisonEntry,
        WindowState& window, QWidget* parent = nullptr);

    // One streaming provider's key: its field, save button, state and actions.
    struct ProviderKeyControls
    {
        // Every pointer starts null, so a control that was not built can be told from one that
        // was. The struct has no destructor and deletes nothing.
        QWidget* block = nullptr;
        QLineEdit* field = nullptr;
        BrandButton* save = nullptr;
        QWidget* savedLabel = nullptr;
        QPushButton* remove = nullptr;
        QPushButton* unlock = nullptr;
    };

    // Automatic, on this computer, cloud.
    ModeCard* routeCard(int index) const { return routeCards_[index]; }
    // Const here covers the page's pointer, not the widget behind it: a caller holding a const
    // page can still alter the returned control.
    QWidget* routeRow() const { return routes_; }
    QLabel* autoRouteLabel() const { return autoRouteText_; }
    QLabel* autoRouteNotice() const { return autoRouteNotice_; }
    QWidget* localCard() const { return localCard_; }
    QWidget* localNote() const { return localNote_; }
    QLabel* speechModelName() const { return speechName_; }
    QProgressBar* progress() const { return progress_; }
    QLabel* installStatus() const { return installStatus_; }
    QPushButton* openModelFolder() const { return openFolder_; }
    BrandButton* downloadButton() const { return download_; }
    BrandButton* stopButton() const { return stop_; }
    BrandButton* importButton() const { return import_; }

    QWidget* cloudCard() const { return cloudCard_; }
    // Returns the text label keyStatusText_, not the similarly named keyStatus_ widget, which has
    // no accessor.
    QLabel* keyStatus() const { return keyStatusText_; }
    QLabel* cloudDescription() const { return cloudDescription_; }
    QLineEdit* apiKeyField() const { return apiKeyField_; }
    BrandButton* saveKeyButton() const { return saveKey_; }
    QPushButton* removeKeyButton() const { return removeKey_; }
    // An editable field, unlike speechModelName(), which returns a label held with the local
    // card's controls.
    QLineEdit* speechModelField() const { return speechModel_; }
    QLabel* whisperCaption() const { return whisperCaption_; }
    QLineEdit* cleanupModelField() const { return cleanupModel_; }

    QWidget* streamingCard() const { return streamingCard_; }
    Switch* streamingSwitch() const { return streaming_; }
    SegmentedPicker* providerPicker() const { return provider_; }
    SegmentedPicker* transcriptionModelPicker() const { return openAIModel_; }
    // In the order of the streaming table.
    const ProviderKeyControls& providerKey(int index) const { return keyControls_[index]; }
    BrandButton* compareButton() const { return compare_; }
    BrandButton* checkButton() const { return check_; }
    SelectableText* checkResult() const { return checkResult_; }

    QLabel* latencyLine() const { return latency_; }
    DisclosureGroup* recentTimings() const { return timings_; }
    // A single button for the page, separate from the unlock button in each ProviderKeyControls.
    BrandButton* unlockKeyButton() const { return unlockKey_; }
    Switch* cleanupSwitch() const { return cleanup_; }

private:
    QWidget* makeRouteRow();
    QWidget* makeLocalCard();
    QWidget* makeCloudCard();
    QWidget* makeStreamingCard();
    // Takes an index, unlike the other builders, because the block is repeated for each streaming
    // provider.
    QWidget* makeProviderBlock(int index);
    QWidget* makeCleanupCard();
    void refresh();
    void refreshTimings();
    void compareStreamingModels();

    // References cannot be rebound, so the page works with the same services for its whole life.
    // They are initialized in this order, whatever order the constructor's list uses.
    AppShared& app_;
    ProviderKeys& keys_;
    LocalModelsState& localModels_;
    SpeedChecks& speedChecks_;
    NoteProjects& projects_;
    Transforms& transforms_;
    NotesLibrary& library_;
    ComparisonEntry& comparisonEntry_;
    WindowState& window_;

    QWidget* routes_ = nullptr;
    // Indices 0 to 2 are valid, so routeCard(2) gives the cloud card. The accessor does no range
    // check, and a new route needs the array size raised too.
    std::array<ModeCard*, 3> routeCards_{};
    QWidget* autoRouteRow_ = nullptr;
    QLabel* autoRouteText_ = nullptr;
    QLabel* autoRouteNotice_ = nullptr;

    QWidget* localCard_ = nullptr;
    QWidget* localNote_ = nullptr;
    QLabel* speechName_ = nullptr;
    QProgressBar* progress_ = nullptr;
    QLabel* installStatus_ = nullptr;
    QPushButton* openFolder_ = nullptr;
    QLabel* packLine_ = nullptr;
    BrandButton* download_ = nullptr;
    BrandButton* stop_ = nullptr;
    BrandButton* import_ = nullptr;
    ModelComparison* comparison_ = nullptr;

    QWidget* cloudCard_ = nullptr;
    QWidget* keyStatus_ = nullptr;
    QLabel* keyStatusText_ = nullptr;
    QLabel* cloudDescription_ = nullptr;
    QLineEdit* apiKeyField_ = nullptr;
    BrandButton* saveKey_ = nullptr;
    QPushButton* removeKey_ = nullptr;
    QLineEdit* speechModel_ = nullptr;
    QLabel* whisperCaption_ = nullptr;
    QLineEdit* cleanupModel_ = nullptr;

    QWidget* streamingCard_ = nullptr;
    Switch* streaming_ = nullptr;
    SegmentedPicker* provider_ = nullptr;
    SegmentedPicker* openAIModel_ = nullptr;
    // Empty until filled, and providerKey() does not check its index: with two entries only 0 and
    // 1 are valid. It returns a reference into this vector, which adding an entry can leave
    // dangling.
    std::vector<ProviderKeyControls> keyControls_; // one for each row of the streaming table, in its order
    BrandButton* compare_ = nullptr;
    BrandButton* check_ = nullptr;
    SelectableText* checkResult_ = nullptr;

    QWidget* latencyBlock_ = nullptr;
    QLabel* latency_ = nullptr;
    DisclosureGroup* timings_ = nullptr;
    BrandButton* unlockKey_ = nullptr;
    Switch* cleanup_ = nullptr;
};

} // namespace zindle
