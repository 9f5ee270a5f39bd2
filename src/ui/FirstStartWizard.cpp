/*
 * Builds the five-page first-start assistant and passes its choices to the node only when it is
 * accepted. The constructor reads the node's settings once to fill the fields. Each page's widgets
 * are kept as members so Apply can read them at the end. The nickname and output pages are
 * CheckedPage objects, whose check runs before the wizard leaves them, and the share page gathers
 * folders through the replaceable CBrowse chooser. Apply writes the settings first, then appends
 * the shares and rebuilds them, then changes listening, then writes the language, and shows every
 * outcome's words in one box.
 */
#include "ui/FirstStartWizard.h"

#include "store/LanguageSetting.h"
#include "ui/CBrowse.h"
#include "ui/MessageSeam.h"
#include "ui/UiHelpers.h"
#include "ui/Words.h"

#include <QAbstractButton>
#include <QCheckBox>
#include <QComboBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QVBoxLayout>
#include <QWizardPage>

namespace ui {

namespace {

// A page whose "次へ" or "完了" asks `check` first.
class CheckedPage : public QWizardPage {
public:
    explicit CheckedPage(std::function<bool()> check) : m_check(std::move(check)) {}
    // Returning false keeps the wizard on this page; an empty function never blocks it.
    bool validatePage() override { return !m_check || m_check(); }

private:
    std::function<bool()> m_check;
};

// Word wrap lets long explanations fit the page width instead of widening the wizard.
QLabel* Note(const QString& text, QWidget* parent) {
    auto* label = new QLabel(text, parent);
    label->setWordWrap(true);
    return label;
}

} // namespace

// m_startLanguage is taken from CurrentLanguage before any page exists, so Apply writes the
// language setting only when the combo's choice differs from the one the window shows now.
FirstStartWizard::FirstStartWizard(CNodeActions& actions, QWidget* parent)
    : QWizard(parent), m_actions(actions), m_browse(std::make_unique<CBrowse>()),
      m_startLanguage(CurrentLanguage()) {
    setWindowTitle(tr("Tovrel の初期設定"));
    setWizardStyle(QWizard::ClassicStyle);
    setOption(QWizard::NoBackButtonOnStartPage);
    setButtonText(QWizard::BackButton, tr("< 戻る"));
    setButtonText(QWizard::NextButton, tr("次へ >"));
    setButtonText(QWizard::FinishButton, tr("完了"));
    // Skipping keeps what the node chose; the settings dialog changes it
    // later.
    setButtonText(QWizard::CancelButton, tr("スキップ"));
    button(QWizard::CancelButton)
        ->setToolTip(tr("ここで終わります。設定はいまのままで、あとから「設定」で変えられます"));
    // This snapshot fills the nickname, the output folder and the port text. Apply fetches the
    // settings again rather than reusing this copy.
    const CSettingsActions::Values settings = m_actions.Settings().CurrentSettings();

    // The nickname page refuses "次へ" when ToCp932 gives nothing for the typed text.
    auto* nickname = new CheckedPage([this] { return NicknameAcceptable(); });
    nickname->setTitle(tr("ようこそ"));
    auto* nicknameLayout = new QVBoxLayout(nickname);
    nicknameLayout->addWidget(
        Note(tr("いくつかの設定をします。どのページも「スキップ」で終えられ、あとから「設定」で"
                "変えられます。\n\nほかのノードに見せるニックネーム (空のままでもかまいません):"),
             nickname));
    m_nickname = new QLineEdit(FromCp932(settings.nickname), nickname);
    nicknameLayout->addWidget(m_nickname);
    nicknameLayout->addStretch();
    setPage(kNicknamePage, nickname);

    // The share list starts empty: folders the node already shares are not listed here, and Apply
    // only appends to them.
    auto* share = new QWizardPage;
    share->setTitle(tr("共有するフォルダ"));
    auto* shareLayout = new QVBoxLayout(share);
    shareLayout->addWidget(Note(tr("ほかのノードに見せるフォルダを選んでください。"
                                   "何も共有しなくてもダウンロードはできます。"),
                                share));
    m_folders = new QListWidget(share);
    // Extended selection lets "削除" remove several folders at once.
    m_folders->setSelectionMode(QAbstractItemView::ExtendedSelection);
    shareLayout->addWidget(m_folders);
    auto* shareButtons = new QHBoxLayout;
    auto* add = new QPushButton(tr("追加..."), share);
    auto* remove = new QPushButton(tr("削除"), share);
    shareButtons->addWidget(add);
    shareButtons->addWidget(remove);
    shareButtons->addStretch();
    shareLayout->addLayout(shareButtons);
    connect(add, &QPushButton::clicked, this, &FirstStartWizard::OnAddFolder);
    connect(remove, &QPushButton::clicked, this, &FirstStartWizard::OnRemoveFolders);
    setPage(kSharePage, share);

    // The output folder passes only when it has a CP932 form, which is the same conversion Apply
    // uses. Otherwise a warning names the folder and the page stays, with focus left where it was.
    auto* output = new CheckedPage([this] {
        if (ToCp932(m_output->text()))
            return true;
        ShowMessage(this, tr("このフォルダ名は使用できません: ") + m_output->text(),
                    QMessageBox::Warning);
        return false;
    });
    output->setTitle(tr("出力フォルダ"));
    auto* outputLayout = new QVBoxLayout(output);
    outputLayout->addWidget(Note(tr("ダウンロードが終わったファイルを置くフォルダです。"), output));
    auto* outputRow = new QHBoxLayout;
    m_output = new QLineEdit(FromCp932(settings.folder), output);
    auto* browse = new QPushButton(QStringLiteral("..."), output);
    outputRow->addWidget(m_output);
    outputRow->addWidget(browse);
    outputLayout->addLayout(outputRow);
    outputLayout->addStretch();
    connect(browse, &QPushButton::clicked, this, &FirstStartWizard::OnBrowseOutput);
    setPage(kOutputPage, output);

    auto* network = new QWizardPage;
    network->setTitle(tr("接続"));
    auto* networkLayout = new QVBoxLayout(network);
    networkLayout->addWidget(Note(
        tr("ポート%1で待ち受けると、ほかのノードがこのノードに接続できます。").arg(settings.port),
        network));
    m_listen = new QCheckBox(tr("接続を待ち受ける"), network);
    // Both boxes start checked whatever the node does now. Apply calls SetListening only when
    // m_listen differs from the node's current state, but writes m_mapping into the settings every
    // time.
    m_listen->setChecked(true);
    m_mapping = new QCheckBox(tr("ルーターにポート転送を頼む (UPnP/NAT-PMP)"), network);
    m_mapping->setChecked(true);
    networkLayout->addWidget(m_listen);
    networkLayout->addWidget(m_mapping);
    networkLayout->addStretch();
    setPage(kNetworkPage, network);

    auto* language = new QWizardPage;
    language->setTitle(tr("表示言語"));
    auto* languageLayout = new QVBoxLayout(language);
    languageLayout->addWidget(Note(tr("ウィンドウの言語です。次の起動から変わります。"), language));
    m_language = new QComboBox(language);
    // Each language by its own name, so a user who cannot read the window
    // finds theirs.
    m_language->addItem(QStringLiteral("日本語"), QStringLiteral("ja"));
    m_language->addItem(QStringLiteral("English"), QStringLiteral("en"));
    // The index follows the order of the two addItem calls, so any language other than Japanese
    // selects English.
    m_language->setCurrentIndex(m_startLanguage == Language::Japanese ? 0 : 1);
    languageLayout->addWidget(m_language);
    languageLayout->addStretch();
    setPage(kLanguagePage, language);
    setStartId(kNicknamePage);
}

FirstStartWizard::~FirstStartWizard() = default;

// A null chooser is ignored, so m_browse is never empty and the browse handlers call it without a
// check.
void FirstStartWizard::SetBrowse(std::unique_ptr<CBrowse> browse) {
    if (browse)
        m_browse = std::move(browse);
}

// After a failed check, focus returns to the field so the text can be corrected in place.
bool FirstStartWizard::NicknameAcceptable() {
    if (ToCp932(m_nickname->text()))
        return true;
    ShowMessage(this, tr("このニックネームは使用できません: ") + m_nickname->text(),
                QMessageBox::Warning);
    m_nickname->setFocus();
    return false;
}

// An empty path means the chooser gave nothing back. The shown text is compared exactly, so
// choosing the same folder twice lists it once.
void FirstStartWizard::OnAddFolder() {
    const std::string path = m_browse->Choose(std::string(), this);
    if (path.empty())
        return;
    const QString shown = FromCp932(path);
    if (m_folders->findItems(shown, Qt::MatchExactly).isEmpty())
        m_folders->addItem(shown);
}

// selectedItems returns its own list of pointers, so deleting each item, which takes it out of the
// widget, does not disturb the loop.
void FirstStartWizard::OnRemoveFolders() {
    for (QListWidgetItem* item : m_folders->selectedItems())
        delete item;
}

// The chooser starts from the field's text when it converts to CP932, and from an empty path
// otherwise. An empty choice leaves the field unchanged.
void FirstStartWizard::OnBrowseOutput() {
    const std::optional<std::string> start = ToCp932(m_output->text());
    const std::string chosen = m_browse->Choose(start.value_or(std::string()), this);
    if (!chosen.empty())
        m_output->setText(FromCp932(chosen));
}

void FirstStartWizard::accept() {
    // The pages were checked on the way ("次へ" and "完了").
    Apply();
    // Apply runs before QWizard::accept, so the dialog's accepted signal comes only after the node
    // holds the choices.
    QWizard::accept();
}

void FirstStartWizard::Apply() {
    // Fresh settings keep every field the wizard does not show. A nickname or folder without a
    // CP932 form falls back to the node's current value through value_or.
    CSettingsActions::Values values = m_actions.Settings().CurrentSettings();
    values.nickname = ToCp932(m_nickname->text()).value_or(values.nickname);
    values.folder = ToCp932(m_output->text()).value_or(values.folder);
    values.portMapping = m_mapping->isChecked();
    // said collects each outcome's words. Empty words add nothing, and non-empty ones are joined
    // with line breaks.
    QString said = OutcomeWords(m_actions.Settings().ApplySettings(values));

    bool added = false;
    // Each listed folder is converted and then checked with CShareActions::CheckFolder. Folders
    // that fail either step are skipped without a message, and the rest are appended in list
    // order.
    for (int i = 0; i < m_folders->count(); ++i) {
        const std::optional<std::string> path = ToCp932(m_folders->item(i)->text());
        if (!path || !CShareActions::CheckFolder(*path).Succeeded())
            continue;
        m_actions.Shares().AppendShareFolder(*path);
        added = true;
    }
    // There is one rebuild after all the folders, and only when at least one was appended. When
    // rebuildShares is set, it takes the place of the background rebuild.
    if (added) {
        if (rebuildShares)
            rebuildShares();
        else
            m_actions.Shares().RebuildShareInBackground();
    }

    if (m_listen->isChecked() != m_actions.Nodes().IsListening()) {
        const QString listen = OutcomeWords(m_actions.Nodes().SetListening(m_listen->isChecked()));
        if (!listen.isEmpty())
            said += (said.isEmpty() ? QString() : QStringLiteral("\n")) + listen;
    }

    const std::optional<Language> chosen =
        ParseLanguage(m_language->currentData().toString().toStdString());
    if (chosen && *chosen != m_startLanguage)
        WriteLanguageSetting(m_actions.Views().DataFolder(), LanguageCode(*chosen));
    // The box is parented to the wizard's parent, because the wizard closes right after Apply.
    if (!said.isEmpty())
        ShowMessage(parentWidget(), said, QMessageBox::Warning);
}

} // namespace ui
