#pragma once
// What a connection may ask of the node it belongs to: what goes into its
// messages (the sender profile), the node's folder and settings, a number
// for a new transfer, whether a path may be sent, where this node's list file
// is, word that a fetched list has been loaded, its timers and its name
// lookups. The node implements it; connections see nothing else of the node.
#include "protocol/CSenderProfile.h"

#include <string>

class CIniFileData;
class CReceiveDownNodeSock;
namespace platform {
class HostResolver;
class TimerFactory;
} // namespace platform

class CNodeContext : public CSenderProfile {
public:
    // The node's data folder, absolute, ending with "/".
    virtual const std::string& ProgramFolder() const = 0;
    // Both sides of the settings; the values may change while a connection
    // runs, so it reads them when it needs them.
    virtual const CIniFileData& Settings() const = 0;
    // The number of the next transfer operation this node opens.
    virtual int NextOperationNumber() = 0;
    // True when `path` lies in one of the shared folders: only such files are
    // sent to a peer.
    virtual bool IsInSharedFolder(const std::string& path) const = 0;
    // The path of this node's current list file.
    virtual std::string GetListFilePath() const = 0;
    // A fetched or pushed list has been loaded into its receiving connection.
    virtual void ListLoaded(CReceiveDownNodeSock& receiver) = 0;
    // The cache path of a list fetched from `base` (the peer's host and
    // port) that no other list of this node is using now: two lists of one
    // peer at once each get a file of their own. Released when the list's
    // connection goes.
    virtual std::string ClaimListCachePath(const std::string& base) = 0;
    virtual void ReleaseListCachePath(const std::string& path) = 0;
    // Where the node's timers come from (Qt's when running, manual ones in
    // tests) and where it looks up host names (off the engine thread).
    virtual platform::TimerFactory& Timers() = 0;
    virtual platform::HostResolver& Resolver() = 0;
};
