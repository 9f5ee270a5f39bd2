/*
 * Loads the node-wide caps and the alternative pair with its weekly window from Setting.ini into
 * atomics, through the clamping setters, so a negative stored cap reads as 0 and the schedule
 * fields pass CapSchedule::Checked. Save and CIniFileData's batch both go through AddEntries,
 * which turns the fields back into key lines. The two stored flags start from whether each section
 * was in the file. Once a section is written, its flag stays set, so later saves keep writing it
 * even after every value returns to its default.
 */
#include "store/CIniCapData.h"

CIniCapData::CIniCapData(const std::string& programFolder) : m_ini(programFolder + "Setting.ini") {
    SetDownloadCap(m_ini.GetInt(kSection, "DOWNLOAD_CAP", 0));
    SetUploadCap(m_ini.GetInt(kSection, "UPLOAD_CAP", 0));
    // Presence is tested with GetString because GetInt gives the same 0 for a missing key and a
    // written 0.
    m_stored = m_ini.GetString(kSection, "DOWNLOAD_CAP", "") != "" ||
               m_ini.GetString(kSection, "UPLOAD_CAP", "") != "";
    m_scheduleStored = m_ini.GetString(kScheduleSection, "ENABLED", "") != "";
    CapSchedule schedule;
    // Only exactly 1 turns the schedule on; 2 or non-numeric text read as off.
    schedule.enabled = m_ini.GetInt(kScheduleSection, "ENABLED", 0) == 1;
    schedule.days = m_ini.GetInt(kScheduleSection, "DAYS", CapSchedule::kAllDays);
    schedule.from = m_ini.GetInt(kScheduleSection, "FROM", 0);
    schedule.to = m_ini.GetInt(kScheduleSection, "TO", 0);
    // Values read from the file go through Checked like any other set, so an out-of-range FROM or
    // DAYS is held to range here.
    SetSchedule(schedule);
    SetAltDownloadCap(m_ini.GetInt(kScheduleSection, "DOWNLOAD_CAP", 0));
    SetAltUploadCap(m_ini.GetInt(kScheduleSection, "UPLOAD_CAP", 0));
}

CapSchedule CIniCapData::GetSchedule() const {
    CapSchedule schedule;
    schedule.enabled = m_scheduleOn.load();
    schedule.days = m_days.load();
    schedule.from = m_from.load();
    schedule.to = m_to.load();
    return schedule;
}

void CIniCapData::SetSchedule(const CapSchedule& schedule) {
    const CapSchedule checked = schedule.Checked();
    m_scheduleOn.store(checked.enabled);
    m_days.store(checked.days);
    m_from.store(checked.from);
    m_to.store(checked.to);
}

void CIniCapData::Save() {
    std::vector<CIniCreate::Entry> entries;
    AddEntries(entries);
    // With nothing to write, the file is not rewritten (nor created when missing).
    if (!entries.empty())
        m_ini.WriteAll(entries);
}

void CIniCapData::AddEntries(std::vector<CIniCreate::Entry>& entries) {
    // A node that never had a cap keeps its settings file as it was.
    if (m_stored || m_downloadCap.load() != 0 || m_uploadCap.load() != 0) {
        // Setting the flag keeps the section in later saves: a cap set to 500 and later back to 0
        // writes 0, rather than leaving 500 in the file.
        m_stored = true;
        entries.push_back({kSection, "DOWNLOAD_CAP", std::to_string(m_downloadCap.load())});
        entries.push_back({kSection, "UPLOAD_CAP", std::to_string(m_uploadCap.load())});
    }
    // Nor one that never had a schedule.
    const CapSchedule schedule = GetSchedule();
    if (!m_scheduleStored && !schedule.enabled && m_altDownloadCap.load() == 0 &&
        m_altUploadCap.load() == 0)
        return;
    // As with m_stored, a schedule turned on once and then fully off is still written, so the
    // file's old values are overwritten.
    m_scheduleStored = true;
    entries.push_back({kScheduleSection, "ENABLED", schedule.enabled ? "1" : "0"});
    entries.push_back({kScheduleSection, "DAYS", std::to_string(schedule.days)});
    entries.push_back({kScheduleSection, "FROM", std::to_string(schedule.from)});
    entries.push_back({kScheduleSection, "TO", std::to_string(schedule.to)});
    entries.push_back({kScheduleSection, "DOWNLOAD_CAP", std::to_string(m_altDownloadCap.load())});
    entries.push_back({kScheduleSection, "UPLOAD_CAP", std::to_string(m_altUploadCap.load())});
}
