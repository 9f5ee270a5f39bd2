/*
 * Gives every dialog and page common behaviour. The behaviours are a control registry keyed by
 * layout number, tooltips showing a control's own text, one-time set-up before the first show,
 * Cancel-like close handling and window dragging by the empty area. Tooltips work through an event
 * filter that the dialog installs on each widget it meets, both at set-up and whenever a child is
 * added. Dragging first asks the window system to move the window and otherwise follows the mouse
 * itself. Dropped local files go one by one to OnDropFile.
 */
#include "ui/CBaseDialog.h"

#include "ui/UiHelpers.h"

#include <QAbstractButton>
#include <QApplication>
#include <QChildEvent>
#include <QCloseEvent>
#include <QComboBox>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QGroupBox>
#include <QHelpEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMimeData>
#include <QMouseEvent>
#include <QPlainTextEdit>
#include <QToolTip>
#include <QUrl>
#include <QWindow>

CBaseDialog::CBaseDialog(int templateId, QWidget* owner, bool childPage)
    : QDialog(owner), m_templateId(templateId), m_childPage(childPage),
      m_dragTarget(childPage ? DragTarget::TopLevel : DragTarget::Self) {
    setAcceptDrops(true);
}

CBaseDialog::~CBaseDialog() = default;

void CBaseDialog::OnDropFile(const std::string&) {}

bool CBaseDialog::CreateModeless(QWidget* parent) {
    if (!parent)
        return false;
    // The Qt::Widget flag drops the dialog's window flags, so the page becomes a plain child drawn
    // inside `parent`.
    setParent(parent, Qt::Widget);
    // Placed by its host (a dialog would centre itself when shown).
    move(0, 0);
    // The page is set up here, before its host shows it, so its controls already hold their texts.
    EnsureInitialised();
    return true;
}

void CBaseDialog::SetControlText(int id, const QString& text) {
    // An unregistered id yields nullptr, and each qobject_cast of nullptr fails, so nothing
    // changes.
    QWidget* control = Control(id);
    if (auto* button = qobject_cast<QAbstractButton*>(control))
        button->setText(text);
    else if (auto* edit = qobject_cast<QLineEdit*>(control))
        edit->setText(text);
    else if (auto* label = qobject_cast<QLabel*>(control))
        label->setText(text);
    else if (auto* group = qobject_cast<QGroupBox*>(control))
        group->setTitle(text);
    else if (auto* plain = qobject_cast<QPlainTextEdit*>(control))
        plain->setPlainText(text);
    else if (auto* combo = qobject_cast<QComboBox*>(control); combo && combo->isEditable())
        combo->setEditText(text);
}

void CBaseDialog::ApplyTheme() {
    ui::ApplyDialogTheme(this);
}

QWidget* CBaseDialog::Control(int id) const {
    auto it = m_controls.find(id);
    return it == m_controls.end() ? nullptr : it->second;
}

QString CBaseDialog::ControlText(const QWidget* control) {
    if (auto* button = qobject_cast<const QAbstractButton*>(control))
        return button->text();
    if (auto* edit = qobject_cast<const QLineEdit*>(control))
        return edit->text();
    if (auto* label = qobject_cast<const QLabel*>(control))
        return label->text();
    if (auto* group = qobject_cast<const QGroupBox*>(control))
        return group->title();
    if (auto* plain = qobject_cast<const QPlainTextEdit*>(control))
        return plain->toPlainText();
    // Covers both editable and fixed combos, unlike SetControlText.
    if (auto* combo = qobject_cast<const QComboBox*>(control))
        return combo->currentText();
    return {};
}

void CBaseDialog::EnsureInitialised() {
    if (m_initialised)
        return;
    // The flag is set before OnInitDialog, so a show that happens during set-up does not run the
    // set-up a second time.
    m_initialised = true;
    OnInitDialog();
}

void CBaseDialog::SetControl(int id, QWidget* control) {
    // A second call with the same id replaces the earlier control.
    m_controls[id] = control;
    if (control)
        WatchToolTips(control);
}

void CBaseDialog::OnInitDialog() {
    setWindowIcon(QApplication::windowIcon());
    // Catches the widgets that exist at set-up; widgets added directly to the dialog later are
    // caught in event().
    for (QWidget* child : findChildren<QWidget*>())
        WatchToolTips(child);
    if (ui::IsJapaneseSystem() && Control(kIdCancel))
        SetControlText(kIdCancel, tr("キャンセル"));
    ApplyTheme();
}

void CBaseDialog::WatchToolTips(QWidget* widget) {
    // Installing twice is harmless: Qt keeps one entry per filter object.
    widget->installEventFilter(this);
}

bool CBaseDialog::event(QEvent* event) {
    // Only direct children arrive here; deeper widgets added after set-up are not watched unless
    // registered with SetControl.
    if (event->type() == QEvent::ChildAdded) {
        auto* child = static_cast<QChildEvent*>(event)->child();
        if (child->isWidgetType())
            WatchToolTips(static_cast<QWidget*>(child));
    }
    return QDialog::event(event);
}

bool CBaseDialog::eventFilter(QObject* watched, QEvent* event) {
    // The dialog's own tooltip events pass through untouched; only its controls get their text
    // shown.
    if (event->type() == QEvent::ToolTip && watched != this && watched->isWidgetType())
        return ShowControlToolTip(static_cast<QWidget*>(watched), event);
    return QDialog::eventFilter(watched, event);
}

bool CBaseDialog::ShowControlToolTip(QWidget* control, QEvent* event) {
    // A control with a tooltip of its own keeps it.
    if (!control->toolTip().isEmpty())
        return false;
    QString text = ControlText(control);
    // Returning true with no text swallows the event, so no tooltip (not even a stale one) stays
    // up for a control with empty text.
    if (text.isEmpty()) {
        QToolTip::hideText();
        event->ignore();
        return true;
    }
    auto* help = static_cast<QHelpEvent*>(event);
    QToolTip::showText(help->globalPos(), text, control);
    return true;
}

void CBaseDialog::showEvent(QShowEvent* event) {
    EnsureInitialised();
    QDialog::showEvent(event);
}

void CBaseDialog::closeEvent(QCloseEvent* event) {
    // A page only closes; it neither reads its controls nor sets a result.
    if (m_childPage) {
        QDialog::closeEvent(event);
        return;
    }
    // The close box: the fields take what the controls hold, and the caller
    // sees Cancel.
    ReadControls();
    // ReadControls runs before reject, so the fields keep the edited values even though the caller
    // sees Rejected.
    reject();
    event->accept();
}

void CBaseDialog::keyPressEvent(QKeyEvent* event) {
    // A page inside another window never ends itself on Enter or Escape.
    if (m_childPage) {
        // Past QDialog's own handling, which would end the page.
        QWidget::keyPressEvent(event); // NOLINT(bugprone-parent-virtual-call)
        return;
    }
    QDialog::keyPressEvent(event);
}

QWidget* CBaseDialog::DragWindow() {
    switch (m_dragTarget) {
    case DragTarget::Self:
        // A page never moves itself inside its host.
        return m_childPage ? nullptr : this;
    case DragTarget::TopLevel:
        // When the page is itself the top-level window, nothing is dragged.
        return window() == this ? nullptr : window();
    case DragTarget::None:
        return nullptr;
    }
    return nullptr;
}

void CBaseDialog::mousePressEvent(QMouseEvent* event) {
    QWidget* target = DragWindow();
    // Other buttons, and cases with no drag window, keep the default handling.
    if (event->button() != Qt::LeftButton || !target) {
        QDialog::mousePressEvent(event);
        return;
    }
    // The window manager moves the window where it can; elsewhere (no
    // window system, or one that refuses) the window follows the mouse.
    QWindow* handle = target->windowHandle();
    if (handle && handle->startSystemMove()) {
        event->accept();
        return;
    }
    // Manual drag: the press point and the window position are recorded, and moves are measured
    // from them.
    m_dragging = true;
    m_dragStartGlobal = event->globalPosition().toPoint();
    m_dragStartWindowPos = target->pos();
    event->accept();
}

void CBaseDialog::mouseMoveEvent(QMouseEvent* event) {
    QWidget* target = DragWindow();
    if (m_dragging && target && (event->buttons() & Qt::LeftButton)) {
        // Example: window at (100,100), press at (500,300), mouse now at (520,310), so the window
        // moves to (120,110).
        target->move(m_dragStartWindowPos + event->globalPosition().toPoint() - m_dragStartGlobal);
        event->accept();
        return;
    }
    QDialog::mouseMoveEvent(event);
}

void CBaseDialog::mouseReleaseEvent(QMouseEvent* event) {
    // Any left release ends a manual drag, including one that never started.
    if (event->button() == Qt::LeftButton)
        m_dragging = false;
    QDialog::mouseReleaseEvent(event);
}

void CBaseDialog::dragEnterEvent(QDragEnterEvent* event) {
    // One local file among the URLs is enough to accept the drag; otherwise the base class handles
    // it, which refuses the drop.
    if (event->mimeData()->hasUrls()) {
        for (const QUrl& url : event->mimeData()->urls()) {
            if (url.isLocalFile()) {
                event->acceptProposedAction();
                return;
            }
        }
    }
    QDialog::dragEnterEvent(event);
}

void CBaseDialog::dropEvent(QDropEvent* event) {
    if (!event->mimeData()->hasUrls()) {
        QDialog::dropEvent(event);
        return;
    }
    // Brings the dialog forward, since the drop usually comes from another program's window.
    raise();
    activateWindow();
    for (const std::string& path : ui::DroppedLocalPaths(event->mimeData()))
        OnDropFile(path);
    event->acceptProposedAction();
}
