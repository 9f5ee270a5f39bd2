#pragma once
// The node dialog: host name and port ("host:port") and nickname of a node.
#include "ui/CBaseDialog.h"

#include <string>

class QLabel;
class QLineEdit;
class QPushButton;

class CGetHost : public CBaseDialog {
    Q_OBJECT
public:
    static constexpr int kTemplateId = 111;
    static constexpr int kIdHostEdit = 1011;
    static constexpr int kIdNicknameEdit = 1022;

    explicit CGetHost(QWidget* owner = nullptr);

    // Host, port and nickname from the fields: the host is the host field up
    // to its last ":" (all of it without one), or the address inside
    // "[address]:port"; the port is the number after that ":" (leading blanks
    // and a sign allowed, digits up to the first other character, 0 without
    // digits), -1 when there is no ":".
    std::string Host() const;
    int Port() const;
    const std::string& Nickname() const { return m_nicknameText; }
    // Nickname field := `nickname`; host field := "host:port"
    // ("[address]:port" for an IPv6 address). Engine strings (CP932).
    virtual void SetNode(const std::string& host, int port, const std::string& nickname);

    // The fields as engine strings (what OK or closing last read).
    const std::string& HostText() const { return m_hostText; }
    const std::string& NicknameText() const { return m_nicknameText; }

    QLineEdit* HostEdit() const { return m_hostEdit; }
    QLineEdit* NicknameEdit() const { return m_nicknameEdit; }
    QPushButton* OkButton() const { return m_ok; }
    QPushButton* CancelButton() const { return m_cancel; }

    // The port rule alone: the number at the start of `text`.
    static int ParsePort(const std::string& text);

public slots:
    void accept() override;

protected:
    void ReadControls() override;

private:
    // Reads one edit; false (and the field unchanged) when its text has a
    // character the code page cannot hold.
    bool ReadEdit(const QLineEdit* edit, std::string& field);

    std::string m_hostText;
    std::string m_nicknameText;
    QLineEdit* m_hostEdit;
    QLineEdit* m_nicknameEdit;
    QPushButton* m_ok;
    QPushButton* m_cancel;
};
