/*
 * Keeps this node's DNS-SD announcement in step with its listening state and settings, and turns
 * what the responder reports into rows for the front ends. The responder's events, wired once in
 * Start, feed a nearby::Directory, and Changed turns its answers into the host's changed events,
 * while Follow decides what Announce receives. UseResponder replaces the directory and clears the
 * start flag, so a new responder has to be started again before anything is seen. Stop gives no
 * responder and drops the sightings without reporting them to the host.
 */
#include "app/NearbyActions.h"

#include "manage/CNode.h"
#include "nearby/Directory.h"
#include "nearby/Responder.h"
#include "platform/CodePage.h"
#include "protocol/MessageNames.h"

#include <QString>

namespace {

// The nickname as an instance name: one DNS label of at most 63 bytes, cut
// at a character's boundary; "Tovrel" for a node without one.
std::string InstanceName(const std::string& nicknameUtf8) {
    QString name = QString::fromUtf8(nicknameUtf8).trimmed();
    // Chops one character at a time from the end, two UTF-16 units when the last one is the low
    // half of a surrogate pair, so a pair is never split. Were the limit 63, a name of 30
    // three-byte characters (90 bytes) would lose 9 characters and keep 63 bytes.
    while (name.toUtf8().size() > static_cast<qsizetype>(nearby::kMaxNameBytes))
        name.chop(name.size() >= 2 && name.at(name.size() - 1).isLowSurrogate() ? 2 : 1);
    return name.isEmpty() ? std::string("Tovrel") : name.toStdString();
}

} // namespace

NearbyActions::NearbyActions(CNode& node)
    : m_node(node), m_directory(std::make_unique<nearby::Directory>()) {}

NearbyActions::~NearbyActions() {
    // The responder's callbacks reach this object: it goes first.
    m_responder.reset();
}

void NearbyActions::UseResponder(std::unique_ptr<nearby::Responder> responder) {
    m_responder = std::move(responder);
    m_directory = std::make_unique<nearby::Directory>();
    // With no responder the state is Off rather than Starting; m_started is cleared so the next
    // Start wires up the new responder's events.
    m_state = m_responder ? NearbyState::Starting : NearbyState::Off;
    m_started = false;
}

void NearbyActions::Start() {
    if (!m_responder || m_started)
        return;
    m_started = true;
    nearby::Responder::Events events;
    events.resolved = [this](const nearby::SightingKey& key, const nearby::Resolved& resolved) {
        // A node seen again with other details comes back as Changed and is reported as found,
        // just as a new one is; a Lost result from a resolve reports it gone.
        const auto outcome = m_directory->Resolve(key, resolved, AnnouncedName());
        using Change = nearby::Directory::Change;
        if (outcome.change == Change::Found || outcome.change == Change::Changed)
            Changed(outcome.node, true);
        else if (outcome.change == Change::Lost)
            Changed(outcome.node, false);
    };
    events.removed = [this](const nearby::SightingKey& key) {
        const auto outcome = m_directory->Remove(key);
        if (outcome.change == nearby::Directory::Change::Lost)
            Changed(outcome.node, false);
        else if (outcome.change == nearby::Directory::Change::Changed)
            Changed(outcome.node, true);
    };
    events.state = [this](nearby::Responder::State state, const std::string& reason) {
        const NearbyState now = state == nearby::Responder::State::Running ? NearbyState::Running
                                : state == nearby::Responder::State::Unavailable
                                    ? NearbyState::Unavailable
                                    : NearbyState::Starting;
        // Each known node is reported lost before the state changes, so the host's rows are
        // already empty when it hears Unavailable.
        if (now == NearbyState::Unavailable) {
            for (const nearby::Node& lost : m_directory->Clear())
                Changed(lost, false);
        }
        m_state = now;
        // The reason is kept only while unavailable; Starting and Running clear it.
        m_reason = now == NearbyState::Unavailable ? reason : std::string();
        if (m_events.state)
            m_events.state(m_state, m_reason);
    };
    m_responder->Start(std::move(events));
}

void NearbyActions::Stop() {
    UseResponder(nullptr);
}

void NearbyActions::Follow() {
    if (!m_responder)
        return;
    Start();
    CIniFileData& ini = m_node.theIniFileData;
    nearby::Announcement wanted;
    // Announcing needs an open listen socket, a file port other than 0 and Port0 off; otherwise
    // `wanted` keeps its defaults, and that empty announcement is what the responder receives.
    const bool listening = m_node.theListenSock.IsOpen() && ini.Server().GetFilePort() != 0 &&
                           ini.Server().GetPort0() == 0;
    if (listening && ini.Nearby().IsEnabled()) {
        // A nickname that cannot be converted from CP932 becomes empty, which InstanceName turns
        // into the fallback name.
        const std::string nickname =
            platform::Cp932ToUtf8(ini.Server().GetNickName()).value_or(std::string());
        wanted.name = InstanceName(nickname);
        wanted.port = m_node.theListenSock.LocalPort();
        wanted.txt = {"nick=" + wanted.name, std::string("version=") + kProtocolVersion};
    }
    m_responder->Announce(wanted);
}

std::string NearbyActions::AnnouncedName() const {
    return m_responder ? m_responder->AnnouncedName() : std::string();
}

bool NearbyActions::IsAnnouncing() const {
    return m_node.theIniFileData.Nearby().IsEnabled();
}

void NearbyActions::SetAnnouncing(bool on) {
    m_node.theIniFileData.Nearby().SetEnabled(on);
    m_node.theIniFileData.Nearby().Save();
    Follow();
}

NearbyRow NearbyActions::RowOf(const nearby::Node& node) const {
    NearbyRow row;
    row.name = node.name;
    // A nickname CP932 cannot hold shows as its host.
    row.nickname = platform::Utf8ToCp932(node.nickname).value_or(node.host);
    row.host = node.host;
    row.port = node.port;
    row.version = node.version;
    CCtrlMsgSockList& registered = m_node.theCtrlDownList;
    // Dead connections do not count: a node is marked registered only while a live entry of the
    // down list has its host and port.
    for (std::size_t i = 0; i < registered.GetSize(); ++i) {
        const CConnectIPData peer = registered.GetAt(i)->GetPeer();
        if (registered.GetAt(i)->GetState() != kStateDead && peer.GetHost() == node.host &&
            peer.GetPort() == node.port)
            row.registered = true;
    }
    return row;
}

std::vector<NearbyRow> NearbyActions::Rows() const {
    std::vector<NearbyRow> rows;
    for (const nearby::Node& node : m_directory->Nodes()) {
        NearbyRow row = RowOf(node);
        row.index = rows.size();
        rows.push_back(std::move(row));
    }
    return rows;
}

std::optional<InvitationLink> NearbyActions::LinkOf(std::size_t index) const {
    // Rows are rebuilt on each call, so `index` refers to the directory as it stands now.
    const std::vector<NearbyRow> rows = Rows();
    if (index >= rows.size())
        return std::nullopt;
    InvitationLink link;
    link.host = rows[index].host;
    link.port = rows[index].port;
    link.nickname = rows[index].nickname;
    return link;
}

void NearbyActions::Changed(const nearby::Node& node, bool found) {
    if (!m_events.changed)
        return;
    NearbyRow row = RowOf(node);
    const std::vector<nearby::Node> nodes = m_directory->Nodes();
    // The index is looked up by instance name in the current list; a lost node that is no longer
    // in it keeps the default index 0.
    for (std::size_t i = 0; i < nodes.size(); ++i) {
        if (nodes[i].name == node.name)
            row.index = i;
    }
    m_events.changed(row, found);
}
