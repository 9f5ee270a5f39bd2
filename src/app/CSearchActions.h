#pragma once
// Searching the fetched lists and the four ways of downloading a row found
// (directly or by up request, new or continuing an unfinished file), and the
// saved searches (KeyWord.txt, written whenever they change). Questions a
// page would ask (resume or not, which unfinished file) are arguments here.
#include "app/ActionOutcome.h"
#include "app/SearchRow.h"
#include "store/CStringArrayData.h"

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

class CNode;

class CSearchActions {
public:
    // How to treat an unfinished cache file of the same name and size.
    enum class CacheChoice { Ask, Resume, New };
    // The two ways of downloading: this node connects to the sharing node
    // (direct), or asks it over the control connection between the nodes to
    // connect here and push the file (up request).
    enum class Way { Direct, UpRequest };

    struct ResumeCandidate {
        std::string path;       // the cache file
        std::string name;       // its file name as shown
        std::int64_t done = -1; // bytes in complete blocks, -1 when unreadable
    };

    // A row a search lists. It shares the fetched list it came from, which
    // never changes once loaded, so it stays valid after that list is gone.
    using SearchHit = std::shared_ptr<const CStringArrayData>;

    explicit CSearchActions(CNode& node) : m_node(node) {}

    static std::string PrepareKeyword(const std::string& typed);
    // The words of a prepared keyword, as a search applies them to a file
    // name: a name passes when it holds every word and none of the
    // excluded ("-word") ones; words shorter than 2 bytes are no words.
    struct WordRule {
        std::vector<std::string> include;
        std::vector<std::string> exclude;
        // `lowerName`: the file name with its ASCII letters lower-cased.
        bool Matches(std::string_view lowerName) const;
    };
    static WordRule RuleOf(const std::string& keyword);
    // Rows of the fetched lists that match a prepared keyword ("$$$host":
    // every row fetched from that host).
    std::vector<SearchHit> ShowMatches(const std::string& keyword) const;

    // Downloads `row` the given way, into a new cache file or (as `choice`
    // says) the unfinished one of the same name and size.
    [[nodiscard]] ActionOutcome Download(const SearchRow& row, Way way, CacheChoice choice);
    [[nodiscard]] ActionOutcome DownloadDirect(const SearchRow& row, CacheChoice choice) {
        return Download(row, Way::Direct, choice);
    }
    [[nodiscard]] ActionOutcome DownloadUpRequest(const SearchRow& row, CacheChoice choice) {
        return Download(row, Way::UpRequest, choice);
    }
    // The unfinished downloads whose cache path holds `sizeText`.
    std::vector<ResumeCandidate> ResumeCandidates(const std::string& sizeText) const;
    // Whether Download could start `row` the given way at all (its fields;
    // direct: the port; up request: the control connection), asked before
    // the user is asked which unfinished file to continue; Done when it could.
    ActionOutcome Check(const SearchRow& row, Way way) const;
    ActionOutcome CheckDirect(const SearchRow& row) const { return Check(row, Way::Direct); }
    ActionOutcome CheckUpRequest(const SearchRow& row) const { return Check(row, Way::UpRequest); }
    // Continue a chosen unfinished cache file.
    [[nodiscard]] ActionOutcome DownloadInto(const SearchRow& row, Way way,
                                             const std::string& cachePath);
    [[nodiscard]] ActionOutcome DownloadDirectInto(const SearchRow& row,
                                                   const std::string& cachePath) {
        return DownloadInto(row, Way::Direct, cachePath);
    }
    [[nodiscard]] ActionOutcome DownloadUpRequestInto(const SearchRow& row,
                                                      const std::string& cachePath) {
        return DownloadInto(row, Way::UpRequest, cachePath);
    }

    // The folder a row's file lies in on its sharing node: its path there
    // without the last part (at "/"); empty when the path has no "/".
    static std::string FolderOf(const CStringArrayData& row);
    // Downloads every row of `rows` (a fetched list, or the results of a
    // search) whose path on its sharing node lies under `folder`, the given
    // way: each into the output folder's "<folder name>/<its folders below
    // `folder`>/" (made safe, never outside the output folder), continuing
    // the unfinished file that was going to the same place. Queued with the
    // count of files as subject; NoSuchEntry when no row lies under it; the
    // first refusal of Check otherwise (nothing queued then).
    [[nodiscard]] ActionOutcome DownloadFolder(const std::vector<SearchHit>& rows,
                                               const std::string& folder, Way way);

    // The saved searches (KeyWord.txt).
    const std::vector<std::string>& Keywords() const { return m_keywords; }
    // Reads KeyWord.txt again, in place of the keywords held (none when it
    // cannot be read).
    void LoadKeywords();
    // The keywords of the open search tabs, in tab order, written at once.
    void ReplaceKeywords(std::vector<std::string> keywords);
    [[nodiscard]] ActionOutcome AddKeyword(const std::string& keyword);
    [[nodiscard]] ActionOutcome RemoveKeyword(std::size_t index);
    void SaveKeywords();

private:
    ActionOutcome PrepareLocalName(const SearchRow& row, CacheChoice choice,
                                   std::string& cachePath) const;

    CNode& m_node;
    std::vector<std::string> m_keywords;
};
