#include "pages/CTabBaseDialog.h"

#include "app/CNodeActions.h"
#include "store/LanguageSetting.h"
#include "ui/CListCtrlBase.h"
#include "ui/CListFilterEdit.h"
#include "ui/CSettingDlg.h"
#include "ui/CUIListCtrlMode.h"
#include "ui/MessageSeam.h"
#include "ui/UiHelpers.h"
#include "ui/Words.h"

#include <QCheckBox>
#include <QLabel>
#include <QPushButton>
#include <QResizeEvent>
#include <QTimer>

#include <algorithm>
#include <chrono>

CTabBaseDialog::CTabBaseDialog(CNodeActions& actions, QWidget* owner, int templateId)
    : CBaseDialog(templateId, owner, true), m_actions(actions) {
    // A page inside a tab view, never a window of its own.
    setWindowFlags(Qt::Widget);
    SetDragTarget(DragTarget::None);
    setAutoFillBackground(true);
    setFont(ui::DialogFont());
    MakeCommonControls();
}

void CTabBaseDialog::MakeCommonControls() {
    const QFont& f = font();
    auto place = [&](QWidget* w, int id, int x, int y, int cx, int cy) {
        w->setGeometry(ui::DialogUnitsToPixels(f, x, y, cx, cy));
        SetControl(id, w);
    };
    auto button = [&](int id, int x) {
        auto* b = new QPushButton(this);
        place(b, id, x, 2, 50, 14);
        return b;
    };
    if (TemplateId() == kDefaultTemplate) {
        button(kIdButton1, 5);
        button(kIdButton2, 60);
        button(kIdButton3, 115);
        m_status = new QLabel(this);
        place(m_status, kIdStatus, 171, 4, 58, 8);
        m_settings = button(kIdSettings, 231);
    } else if (TemplateId() == kConnectedTemplate) {
        // A check box that looks like a push button: pressed while on.
        auto* toggle = new QPushButton(this);
        toggle->setCheckable(true);
        place(toggle, kIdListenToggle, 5, 2, 50, 14);
        button(kIdButton2, 60);
        m_status = new QLabel(this);
        place(m_status, kIdStatus, 160, 4, 58, 8);
        m_settings = button(kIdSettings, 221);
    } else if (TemplateId() == kSearchTemplate) {
        // The search page makes its keyword edit, search button and tab
        // strip itself.
        m_status = new QLabel(this);
        place(m_status, kIdStatus, 171, 4, 58, 8);
        m_settings = button(kIdSettings, 221);
    }
    if (m_settings) {
        m_settings->setText(tr("設定"));
        connect(m_settings, &QAbstractButton::clicked, this, [this] { OnSettingsCommand(); });
    }
}

QAbstractButton* CTabBaseDialog::Button(int id) const {
    return qobject_cast<QAbstractButton*>(Control(id));
}

QString CTabBaseDialog::StatusText() const {
    return m_status ? m_status->text() : QString();
}

void CTabBaseDialog::SetStatusText(const QString& text) {
    if (m_status && m_status->text() != text)
        m_status->setText(text);
}

void CTabBaseDialog::SetListControl(QWidget* list) {
    m_listControl = list;
    if (m_listControl)
        SetControl(kIdList, m_listControl);
    auto* rows = qobject_cast<CListCtrlBase*>(list);
    if (rows && HasQuickFilter() && !m_filterEdit) {
        m_filterEdit = new CListFilterEdit(*rows, this);
        m_filterEdit->show();
        setTabOrder(m_filterEdit, rows);
    }
    Layout();
}

bool CTabBaseDialog::FocusQuickFilter() {
    if (!m_filterEdit)
        return false;
    m_filterEdit->FocusAndSelect();
    return true;
}

void CTabBaseDialog::AttachNodeList(CUIListCtrlMode& list, const std::string& name,
                                    NodeList which) {
    list.SetListName(name);
    list.SetProgramFolder(m_actions.Views().DataFolder());
    list.SetActions(&m_actions);
    list.BindList(which);
    list.SetUp();
    SetListControl(&list);
    list.Tick();
}

void CTabBaseDialog::OnSettingsCommand() {
    CSettingsActions::Values values = m_actions.Settings().CurrentSettings();
    // A dialog of its own, owned by no window.
    CSettingDlg dialog(values, nullptr);
    const std::string language = ReadLanguageSetting(m_actions.Views().DataFolder());
    dialog.SetLanguageChoice(language);
    // The port page follows the gateway's port mapping while the dialog is
    // open: a mapping asked for a moment ago comes or fails under the user's
    // eyes.
    dialog.ShowPortMapping(m_actions.Settings().PortMapping());
    dialog.SetOwnLinkSource([this] { return m_actions.Links().NodeLink(); });
    QTimer mappingRefresh;
    mappingRefresh.callOnTimeout(
        &dialog, [this, &dialog] { dialog.ShowPortMapping(m_actions.Settings().PortMapping()); });
    mappingRefresh.start(std::chrono::seconds(1));
    const DesktopSettings desktop = ReadDesktopSettings(m_actions.Views().DataFolder());
    dialog.SetDesktopSettings(desktop);
    if (dialog.exec() != QDialog::Accepted)
        return;
    // The window's own settings, in sections of their own; the window shows
    // the language from the next start, the desktop choices at once.
    if (dialog.LanguageChoice() != language)
        WriteLanguageSetting(m_actions.Views().DataFolder(), dialog.LanguageChoice());
    if (!(dialog.DesktopChoices() == desktop)) {
        WriteDesktopSettings(m_actions.Views().DataFolder(), dialog.DesktopChoices());
        CListCtrlBase::SetDesktopColours(dialog.DesktopChoices().desktopColours);
        emit desktopSettingsChanged(dialog.DesktopChoices());
    }
    const ActionOutcome outcome = m_actions.Settings().ApplySettings(values);
    if (outcome.code == OutcomeCode::RestartNeeded)
        ShowOutcome(outcome, QMessageBox::Information);
}

void CTabBaseDialog::ShowOutcome(const ActionOutcome& outcome, QMessageBox::Icon icon) {
    const QString text = ui::OutcomeWords(outcome);
    if (!text.isEmpty())
        ui::ShowMessage(this, text, icon);
}

void CTabBaseDialog::resizeEvent(QResizeEvent* event) {
    CBaseDialog::resizeEvent(event);
    Layout();
}

void CTabBaseDialog::Layout() {
    if (m_listControl) {
        int top = GetTopMargin();
        if (m_filterEdit) {
            // The field runs across the page, just above the list.
            const int fieldHeight = m_filterEdit->sizeHint().height();
            m_filterEdit->setGeometry(2, top + 1, std::max(0, width() - 4), fieldHeight);
            top += fieldHeight + 2;
        }
        m_listControl->setGeometry(0, top, width(), std::max(0, height() - top));
    }
    if (!m_settings)
        return;
    // The settings button keeps 16 pixels from the page's right edge, and the
    // status text 16 pixels from the button.
    QRect button = m_settings->geometry();
    button.moveRight(width() - 16 - 1);
    m_settings->setGeometry(button);
    if (m_status) {
        QRect status = m_status->geometry();
        status.moveRight(button.left() - 16 - 1);
        m_status->setGeometry(status);
    }
}
