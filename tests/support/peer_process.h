// Starts a Python peer for a test (an HTTP server, a socket client) with Debian's python3.
// The peer talks back over a loopback control connection rather than its standard output: the platform does not
// carry pipes, exit codes or waits across to Unix programs reliably. The peer announces lines (usually its port)
// with announce(value) and ends by itself when the test closes the control connection.
#pragma once

#include <winsock2.h>

#include <string>

namespace testenv {

class PythonPeer {
public:
    PythonPeer() = default;
    ~PythonPeer();
    PythonPeer(const PythonPeer&) = delete;
    PythonPeer& operator=(const PythonPeer&) = delete;

    // Runs script (Python source; `announce` is defined for it); false when the peer does not call back in time.
    bool Start(const std::string& script, int timeoutMs = 15000);
    // Reads the next announced line, waiting at most timeoutMs; empty on time-out or when the peer has ended.
    std::string ReadLine(int timeoutMs = 10000);
    // Reads the next announced line as a port number; 0 when none arrives.
    int ReadPort(int timeoutMs = 10000);
    // Closes the control connection, which ends the peer.
    void Stop();

private:
    SOCKET control_ = INVALID_SOCKET;
    std::string pending_;
};

}  // namespace testenv
