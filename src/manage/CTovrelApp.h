#pragma once
// The application object of a node. The list folder "UpList" of the previous
// run is removed when it is built and this run's is removed when it goes, so
// a list file never outlives its run. There is no recycle bin here: the
// folder is deleted outright (list files are rebuilt every run anyway).
#include <string>

class CTovrelApp {
public:
    explicit CTovrelApp(const std::string& programFolder);
    ~CTovrelApp();
    CTovrelApp(const CTovrelApp&) = delete;
    CTovrelApp& operator=(const CTovrelApp&) = delete;

private:
    void RemoveListFolder() const;

    std::string m_programFolder;
};
