// A home folder of the test's own in a fresh temporary folder, for the files the network
// layer reads and writes (settings files, name lists, the address book).
#ifndef TESTS_NET_NET_HOME_H
#define TESTS_NET_NET_HOME_H

#include <string>

class TempHome {
public:
    TempHome();
    ~TempHome();
    void write(const char* name, const std::string& content) const;
    std::string read(const char* name) const;
    bool exists(const char* name) const;
    const std::string& path() const { return dir; }

private:
    std::string dir;
};

#endif
