/*
 * Backs search: it keeps the saved keyword list, prepares and matches keywords against fetched
 * lists, and queues downloads of single files or whole folders. ShowMatches returns hits that
 * share the received list data. Download and DownloadFolder run Check before queuing anything,
 * then pick a cache path (through PrepareLocalName or FolderCachePath) and hand it to
 * DownloadInto. ResumeCandidates scans the cache folder for unfinished files.
 */
#include "app/CSearchActions.h"

#include "manage/CNode.h"
#include "net/CReceiveDownNodeSock.h"
#include "platform/CodePage.h"
#include "store/CCSVWriteHandle.h"
#include "store/CacheFiles.h"
#include "store/FileUtil.h"
#include "store/ListRow.h"
#include "store/TextUtil.h"

#include <algorithm>

namespace {

bool IsWhite(char c) {
    return c == ' ' || c == '\t' || c == '\r' || c == '\n';
}

} // namespace

void CSearchActions::LoadKeywords() {
    m_keywords.clear();
    CCSVHandle keywords;
    // If the file cannot be read, the keyword list stays empty; only the first column of each row
    // is used, and empty rows are skipped.
    if (keywords.Read(m_node.ProgramFolder() + "KeyWord.txt", CCSVHandle::kNoLimit)) {
        for (const CStringArrayData& row : keywords) {
            if (!row.empty())
                m_keywords.push_back(row[0]);
        }
    }
}

void CSearchActions::ReplaceKeywords(std::vector<std::string> keywords) {
    m_keywords.clear();
    // Keywords with control characters are dropped without notice, and the rest are saved at once.
    for (std::string& keyword : keywords) {
        if (!HasControlCharacter(keyword))
            m_keywords.push_back(std::move(keyword));
    }
    SaveKeywords();
}

void CSearchActions::SaveKeywords() {
    CCSVWriteHandle keywords;
    for (const std::string& keyword : m_keywords)
        keywords.push_back(CStringArrayData{keyword});
    keywords.WriteFile(m_node.ProgramFolder() + "KeyWord.txt");
}

ActionOutcome CSearchActions::AddKeyword(const std::string& keyword) {
    if (HasControlCharacter(keyword))
        return OutcomeCode::ControlCharacter;
    m_keywords.push_back(keyword);
    SaveKeywords();
    return OutcomeCode::Done;
}

ActionOutcome CSearchActions::RemoveKeyword(std::size_t index) {
    if (index >= m_keywords.size())
        return OutcomeCode::NoSuchEntry;
    m_keywords.erase(m_keywords.begin() + static_cast<std::ptrdiff_t>(index));
    SaveKeywords();
    return OutcomeCode::Done;
}

std::string CSearchActions::PrepareKeyword(const std::string& typed) {
    const std::string lower = platform::LowerAscii(typed);
    const std::string wide = platform::Cp932("　");
    std::string text; // every full-width blank made a plain one
    std::size_t from = 0;
    // Each pass copies the text up to the next full-width blank and continues after it, so
    // FindText works in the code page and not bytewise.
    for (std::size_t at = platform::FindText(lower, wide, from); at != std::string::npos;
         at = platform::FindText(lower, wide, from)) {
        text.append(lower, from, at - from);
        text += ' ';
        from = at + wide.size();
    }
    text.append(lower, from, std::string::npos);
    std::size_t begin = 0;
    while (begin < text.size() && IsWhite(text[begin]))
        ++begin;
    std::size_t end = text.size();
    // The end never goes below begin, so an all-blank input gives an empty string.
    while (end > begin && IsWhite(text[end - 1]))
        --end;
    return text.substr(begin, end - begin);
}

CSearchActions::WordRule CSearchActions::RuleOf(const std::string& keyword) {
    WordRule rule;
    SplitKeywords(keyword, rule.include, rule.exclude);
    return rule;
}

bool CSearchActions::WordRule::Matches(std::string_view lowerName) const {
    auto contains = [lowerName](const std::string& word) {
        return platform::FindText(lowerName, word) != std::string::npos;
    };
    // A rule with no include words matches every name that holds none of the exclude words.
    return std::all_of(include.begin(), include.end(), contains) &&
           std::none_of(exclude.begin(), exclude.end(), contains);
}

std::vector<CSearchActions::SearchHit>
CSearchActions::ShowMatches(const std::string& keyword) const {
    std::vector<SearchHit> rows;
    if (keyword.empty())
        return rows;
    // A keyword "$$$" plus a host is a browse: it takes every row of that host's loaded lists and
    // skips the word rule.
    const bool byHost = keyword.rfind("$$$", 0) == 0;
    const std::string host = byHost ? keyword.substr(3) : std::string();
    const WordRule rule = RuleOf(keyword);
    std::vector<CReceiveDownNodeSock*> searched;
    // The first pass only counts rows of live, loaded lists; reserving that total means the vector
    // never reallocates during the second pass.
    std::size_t most = 0; // room for every row, so the results never move
    for (CBaseSockOpe* ope : m_node.theListReceiveList) {
        auto* receiver = dynamic_cast<CReceiveDownNodeSock*>(ope->GetDataSock());
        // Dead lists and lists not yet loaded are skipped.
        if (!receiver || receiver->GetState() == kStateDead || !receiver->IsListLoaded())
            continue;
        if (byHost && receiver->GetPeer().GetHost() != host)
            continue;
        searched.push_back(receiver);
        most += receiver->GetNodeList().size();
    }
    rows.reserve(most);
    for (CReceiveDownNodeSock* receiver : searched) {
        const std::shared_ptr<const CCSVServerFileList::Received>& list = receiver->GetReceived();
        for (std::size_t i = 0; i < list->rows.size(); ++i) {
            const CStringArrayData& row = list->rows[i];
            if (!byHost && !rule.Matches(list->LowerName(i)))
                continue;
            // Each hit holds the shared list and a pointer to its row, so the hit keeps the list
            // alive.
            rows.emplace_back(list, &row); // shares the list, copies nothing
        }
    }
    // Example: with room for 1000 rows and 400 hits, the spare capacity is given back.
    if (rows.size() < most / 2)
        rows.shrink_to_fit();
    return rows;
}

ActionOutcome CSearchActions::PrepareLocalName(const SearchRow& row, CacheChoice choice,
                                               std::string& cachePath) const {
    auto path = CachePathForRow(m_node.ProgramFolder(), row.fields);
    if (!path)
        return OutcomeCode::BadFileName;
    cachePath = *path;
    // The resume choice only matters when an unfinished file already sits at the cache path.
    if (IsResumable(cachePath)) {
        if (choice == CacheChoice::Ask)
            return {OutcomeCode::ResumeChoiceNeeded, GetPathFileName(StripIncomplete(cachePath))};
        // New takes a fresh unique name; any other choice keeps the existing path.
        if (choice == CacheChoice::New)
            cachePath = MakeUniqueName(cachePath);
    }
    return OutcomeCode::Done;
}

ActionOutcome CSearchActions::Check(const SearchRow& row, Way way) const {
    if (!row.complete)
        return OutcomeCode::NoSuchEntry;
    // The checks run in order: an incomplete row, then a zero port for a direct download, then a
    // missing control connection for an up request.
    if (way == Way::Direct && row.port == 0)
        return OutcomeCode::PeerPortZero;
    if (way == Way::UpRequest && !m_node.Hub().FindControlList(row.controlHost))
        return OutcomeCode::NoControlConnection;
    return OutcomeCode::Done;
}

ActionOutcome CSearchActions::Download(const SearchRow& row, Way way, CacheChoice choice) {
    // Refusals come before the question about an unfinished file.
    if (ActionOutcome check = Check(row, way); !check.Succeeded())
        return check;
    std::string cachePath;
    ActionOutcome named = PrepareLocalName(row, choice, cachePath);
    // Check runs again inside DownloadInto, because DownloadFolder calls that method directly.
    return named.Succeeded() ? DownloadInto(row, way, cachePath) : named;
}

ActionOutcome CSearchActions::DownloadInto(const SearchRow& row, Way way,
                                           const std::string& cachePath) {
    if (ActionOutcome check = Check(row, way); !check.Succeeded())
        return check;
    CReceiveFileSockList& downloads = m_node.theFileReceiveList;
    if (way == Way::Direct)
        downloads.StartDownload(row.fields, cachePath);
    else
        downloads.StartUpRequest(row.fields, cachePath,
                                 m_node.Hub().FindControlList(row.controlHost));
    // Queued, not Done: the download has only been started on the receive list.
    return OutcomeCode::Queued;
}

std::string CSearchActions::FolderOf(const CStringArrayData& row) {
    const std::string& path = listrow::Get(row, listrow::kPath);
    const std::size_t slash = path.rfind('/');
    // Example: "a/b/c.txt" gives "a/b"; a path without a slash gives an empty folder.
    return slash == std::string::npos ? std::string() : path.substr(0, slash);
}

namespace {

// The cache file for a file of a folder download going to `relative`: the
// usual name when it is free or holds an unfinished file going there (a
// resume), else the first "(n)" name that is so.
std::string FolderCachePath(const std::string& usual, const std::string& relative) {
    // The first try is the usual name. From the second on, "(n)" goes before the extension and the
    // part that StripIncomplete removes is put back after it.
    for (int n = 1; n < 10000; ++n) {
        std::string candidate = usual;
        if (n > 1) {
            const std::string stripped = StripIncomplete(usual);
            candidate = GetPathFolder(stripped) + GetPathTitle(stripped) + "(" + std::to_string(n) +
                        ")" + GetPathExt(stripped) + usual.substr(stripped.size());
        }
        const std::optional<std::string> going = ReadDestination(candidate);
        // A candidate is taken if its recorded destination equals this one (a resume), or if it
        // has no record and no file.
        if (going ? *going == relative : !PathExists(candidate))
            return candidate;
    }
    // After 9999 names are taken, a unique name is made instead.
    return MakeUniqueName(usual);
}

} // namespace

ActionOutcome CSearchActions::DownloadFolder(const std::vector<SearchHit>& rows,
                                             const std::string& folder, Way way) {
    // Trailing slashes are trimmed, e.g. "music/live//" becomes "music/live"; a lone "/" stays as
    // it is.
    const std::string root = folder.size() > 1 && folder.back() == '/'
                                 ? folder.substr(0, folder.find_last_not_of('/') + 1)
                                 : folder;
    // The folder's own name heads the tree kept under the output folder.
    const std::size_t slash = root.rfind('/');
    const std::string name = slash == std::string::npos ? root : root.substr(slash + 1);
    struct Planned {
        SearchRow row;
        std::string relative;
    };
    std::vector<Planned> planned;
    for (const SearchHit& hit : rows) {
        if (!hit)
            continue;
        // A row belongs to the folder when its folder equals root or continues it after a slash.
        // For root "music/live", "music/live/2020" gives rest "/2020", and "music/live2" is left
        // out.
        const std::string below = FolderOf(*hit);
        std::string rest;
        if (below == root)
            rest.clear();
        else if (below.size() > root.size() && below.compare(0, root.size(), root) == 0 &&
                 (below[root.size()] == '/' || root == "/"))
            rest = below.substr(root.size());
        else
            continue;
        // The relative path starts with the folder's own name and goes through SafeRelativeFolder.
        planned.push_back({SearchRow::Parse(*hit), SafeRelativeFolder(name + "/" + rest)});
    }
    if (planned.empty())
        return OutcomeCode::NoSuchEntry;
    // Every refusal before anything is queued.
    for (const Planned& p : planned) {
        // All rows are checked before anything is queued, so a refusal leaves nothing started.
        if (ActionOutcome check = Check(p.row, way); !check.Succeeded())
            return check;
        if (!CachePathForRow(m_node.ProgramFolder(), p.row.fields))
            return {OutcomeCode::BadFileName};
    }
    for (const Planned& p : planned) {
        const std::string cachePath =
            FolderCachePath(*CachePathForRow(m_node.ProgramFolder(), p.row.fields), p.relative);
        // The cache folder is created before the destination record is written.
        MakeDirs(CacheFolder(m_node.ProgramFolder()));
        // If writing fails, the outcome names that row; the rows queued before it stay queued.
        if (!WriteDestination(cachePath, p.relative))
            return {OutcomeCode::BadFileName, p.row.name};
        (void)DownloadInto(p.row, way, cachePath);
    }
    // The outcome carries the number of files queued as text.
    return {OutcomeCode::Queued, std::to_string(planned.size())};
}

std::vector<CSearchActions::ResumeCandidate>
CSearchActions::ResumeCandidates(const std::string& sizeText) const {
    std::vector<ResumeCandidate> candidates;
    std::vector<CFileData> files;
    std::vector<std::string> folders;
    ListFolder(files, folders, CacheFolder(m_node.ProgramFolder()));
    for (const CFileData& file : files) {
        // A file is kept only if its path has the unfinished marker and contains sizeText, and it
        // is not a .prog or .dest file.
        if (platform::FindText(file.path, "__incomplete__") == std::string::npos ||
            GetPathExt(file.path) == ".prog" || GetPathExt(file.path) == ".dest" ||
            platform::FindText(file.path, sizeText) == std::string::npos)
            continue;
        ResumeCandidate candidate{file.path, GetPathFileName(StripIncomplete(file.path)), -1};
        CFileShareOpe pair;
        // The done count stays -1 if the file cannot be opened; Close runs either way.
        if (pair.Open(file.path, -1))
            candidate.done = pair.GetProg().CountDone();
        pair.Close();
        candidates.push_back(std::move(candidate));
    }
    return candidates;
}
