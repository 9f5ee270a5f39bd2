/*
 * Builds the node dialog's widgets at fixed dialog-unit places and moves text between its two
 * edits and CP932 engine strings. SetNode stores the engine strings and fills the edits from them.
 * On OK, accept checks that both edits convert; only then does ReadControls store them in
 * m_hostText and m_nicknameText. Host and Port split the stored host text with
 * platform::SplitHostPort on each call, so they answer with what was last read or set, not with
 * what the edits show now.
 */
#include "ui/CGetHost.h"

#include "platform/CodePage.h"
#include "platform/HostAddress.h"
#include "ui/MessageSeam.h"
#include "ui/UiHelpers.h"

#include <QLabel>
#include <QLineEdit>
#include <QPushButton>

#include <climits>
#include <cstdint>

// setFont runs before `f` is taken, since every place() call and the fixed size convert dialog
// units through that font.
CGetHost::CGetHost(QWidget* owner) : CBaseDialog(kTemplateId, owner, false) {
    setWindowTitle(tr("ノード"));
    setFont(ui::DialogFont());
    const QFont& f = font();
    auto place = [&](QWidget* w, int x, int y, int cx, int cy) {
        w->setGeometry(ui::DialogUnitsToPixels(f, x, y, cx, cy));
    };
    auto* hostLabel = new QLabel(
        tr("ホスト名:ポート番号　または 127.0.0.1:ポート番号の形式で指定してください"), this);
    place(hostLabel, 9, 17, 214, 8);
    m_hostEdit = new QLineEdit(this);
    place(m_hostEdit, 22, 30, 182, 14);
    auto* nickLabel = new QLabel(tr("ニックネーム"), this);
    place(nickLabel, 9, 56, 38, 8);
    m_nicknameEdit = new QLineEdit(this);
    place(m_nicknameEdit, 22, 69, 70, 14);
    m_ok = new QPushButton(QStringLiteral("OK"), this);
    place(m_ok, 115, 89, 50, 14);
    m_ok->setDefault(true);
    m_cancel = new QPushButton(tr("ｷｬﾝｾﾙ"), this);
    place(m_cancel, 169, 89, 50, 14);
    setFixedSize(ui::DialogUnitsToPixels(f, 0, 0, 231, 110).size());

    SetControl(kIdHostEdit, m_hostEdit);
    SetControl(kIdNicknameEdit, m_nicknameEdit);
    SetControl(kIdOk, m_ok);
    SetControl(kIdCancel, m_cancel);
    connect(m_ok, &QPushButton::clicked, this, &CGetHost::accept);
    connect(m_cancel, &QPushButton::clicked, this, &CGetHost::reject);
    m_hostEdit->setFocus();
}

// Example: " -12x" skips the blank, takes the sign, reads 12, stops at 'x' and gives -12; "+" or
// "" gives 0.
int CGetHost::ParsePort(const std::string& text) {
    std::size_t i = 0;
    while (i < text.size() && (text[i] == ' ' || text[i] == '\t' || text[i] == '\n' ||
                               text[i] == '\r' || text[i] == '\v' || text[i] == '\f'))
        ++i;
    bool negative = false;
    if (i < text.size() && (text[i] == '+' || text[i] == '-')) {
        negative = text[i] == '-';
        ++i;
    }
    std::int64_t value = 0;
    for (; i < text.size() && text[i] >= '0' && text[i] <= '9'; ++i) {
        value = value * 10 + (text[i] - '0');
        // Checking after each digit keeps `value` below 10 * INT_MAX + 10, so the int64 never
        // overflows. For "4294967296" the tenth digit passes INT_MAX and the result is INT_MAX.
        if (value > INT_MAX)
            return negative ? INT_MIN : INT_MAX;
    }
    // `value` is at most INT_MAX here, so both it and its negation fit an int.
    return static_cast<int>(negative ? -value : value);
}

std::string CGetHost::Host() const {
    std::string host;
    std::string portText;
    platform::SplitHostPort(m_hostText, host, portText);
    return host;
}

int CGetHost::Port() const {
    std::string host;
    std::string portText;
    return platform::SplitHostPort(m_hostText, host, portText) ? ParsePort(portText) : -1;
}

void CGetHost::SetNode(const std::string& host, int port, const std::string& nickname) {
    m_nicknameText = nickname;
    // The stored strings change before the edits, so Host, Port and Nickname give the new node
    // even if the dialog is never accepted.
    m_hostText = platform::JoinHostPort(host, port);
    m_hostEdit->setText(ui::FromCp932(m_hostText));
    m_nicknameEdit->setText(ui::FromCp932(m_nicknameText));
}

// `field` is assigned only after a successful conversion, so a failure leaves the earlier value in
// place.
bool CGetHost::ReadEdit(const QLineEdit* edit, std::string& field) {
    auto text = ui::ToCp932(edit->text());
    if (!text)
        return false;
    field = std::move(*text);
    return true;
}

void CGetHost::ReadControls() {
    // A failing edit is skipped silently here and keeps its earlier value; accept has already
    // refused such text.
    ReadEdit(m_hostEdit, m_hostText);
    ReadEdit(m_nicknameEdit, m_nicknameText);
}

void CGetHost::accept() {
    // Nodes travel as CP932 text: a character without a CP932 form could
    // not reach the peer, so the dialog stays open with what was typed.
    for (QLineEdit* edit : {m_hostEdit, m_nicknameEdit}) {
        // The check converts into a throwaway string, so a failure on the second edit cannot leave
        // the first one half stored.
        std::string ignored;
        if (!ReadEdit(edit, ignored)) {
            ui::ShowMessage(this, tr("使用できない文字が含まれています: ") + edit->text(),
                            QMessageBox::Warning);
            edit->setFocus();
            return;
        }
    }
    ReadControls();
    CBaseDialog::accept();
}
