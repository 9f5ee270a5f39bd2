/*
 * Reads the node's stored settings into a Values and writes a Values back, then makes the running
 * node follow them; it also builds the status bar's port text. ApplySettings writes every field
 * and saves before the hub and the port mapper are told, so both read the new values;
 * SetPortMapping stores only the mapping switch and takes the same follow-up path.
 */
#include "app/CSettingsActions.h"

#include "manage/CNode.h"

CSettingsActions::Values CSettingsActions::CurrentSettings() const {
    CIniFileData& ini = m_node.theIniFileData;
    Values s;
    s.nickname = ini.Server().GetNickName();
    s.port0 = ini.Server().GetPort0();
    s.port = ini.Server().GetFilePort();
    s.uploadLines = ini.Server().GetLineNum();
    s.uploadSpeed = ini.Server().GetLineSpeed();
    s.folder = ini.Client().GetFolder();
    s.downloadLines = ini.Client().GetLineNum();
    s.downloadSpeed = ini.Client().GetLineSpeed();
    s.downloadCap = ini.Caps().GetDownloadCap();
    s.uploadCap = ini.Caps().GetUploadCap();
    s.altDownloadCap = ini.Caps().GetAltDownloadCap();
    s.altUploadCap = ini.Caps().GetAltUploadCap();
    s.capSchedule = ini.Caps().GetSchedule();
    s.portMapping = ini.PortMapping().IsEnabled();
    s.announce = ini.Nearby().IsEnabled();
    s.watchShares = ini.ShareWatch().IsWatching();
    s.rescanMinutes = ini.ShareWatch().GetRescanMinutes();
    s.wishRefreshMinutes = ini.Wish().GetRefreshMinutes();
    return s;
}

ActionOutcome CSettingsActions::ApplySettings(const Values& values) {
    // Both texts are checked before anything is written, so a refused call leaves every setting as
    // it was.
    if (HasControlCharacter(values.nickname) || HasControlCharacter(values.folder))
        return OutcomeCode::ControlCharacter;
    CIniFileData& ini = m_node.theIniFileData;
    const int portBefore = ini.Server().GetFilePort();
    ini.Server().SetFilePort(values.port);
    ini.Server().SetPort0(values.port0);
    ini.Server().SetNickName(values.nickname);
    ini.Server().SetLineNum(values.uploadLines);
    ini.Server().SetLineSpeed(values.uploadSpeed);
    ini.Client().SetFolder(values.folder);
    ini.Client().SetLineNum(values.downloadLines);
    ini.Client().SetLineSpeed(values.downloadSpeed);
    ini.Caps().SetDownloadCap(values.downloadCap);
    ini.Caps().SetUploadCap(values.uploadCap);
    ini.Caps().SetAltDownloadCap(values.altDownloadCap);
    ini.Caps().SetAltUploadCap(values.altUploadCap);
    ini.Caps().SetSchedule(values.capSchedule);
    ini.PortMapping().SetEnabled(values.portMapping);
    ini.Nearby().SetEnabled(values.announce);
    ini.ShareWatch().SetWatching(values.watchShares);
    ini.ShareWatch().SetRescanMinutes(values.rescanMinutes);
    ini.Wish().SetRefreshMinutes(values.wishRefreshMinutes);
    ini.Save();
    // The port as stored after the writes is compared with the one before, so setting the same
    // port again gives Done rather than RestartNeeded.
    const bool portChanged = ini.Server().GetFilePort() != portBefore;
    // Runs after Save and before FollowPortMapping, so the hub and then the mapper see the new
    // values, including the new listening port.
    m_node.Hub().ApplySettings();
    FollowPortMapping();
    return portChanged ? OutcomeCode::RestartNeeded : OutcomeCode::Done;
}

void CSettingsActions::SetPortMapping(bool on) {
    m_node.theIniFileData.PortMapping().SetEnabled(on);
    m_node.theIniFileData.PortMapping().Save();
    FollowPortMapping();
}

void CSettingsActions::FollowPortMapping() {
    // The mapper's switch is taken from the stored setting, not from an argument, so ApplySettings
    // and SetPortMapping both end in the same state.
    m_node.thePortMapper.SetEnabled(m_node.theIniFileData.PortMapping().IsEnabled());
    m_node.UpdatePortMapping();
}

const reach::MappingState& CSettingsActions::PortMapping() const {
    return m_node.thePortMapper.State();
}

std::string CSettingsActions::PortText() const {
    const int port = m_node.theIniFileData.Server().GetFilePort();
    std::string text = "Port:" + std::to_string(port);
    const reach::MappingState& mapping = PortMapping();
    // The outside port, where it differs: the one to give to other homes.
    if (mapping.phase == reach::MappingPhase::Mapped && mapping.externalPort != port)
        text += " \x81\xa8 " + std::to_string(mapping.externalPort); // "→" in CP932
    return text;
}
