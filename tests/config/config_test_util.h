// Shared helpers of the configuration tests: the JSON store and log set up once per program, a capture of the
// server log, and small document helpers.
#pragma once

#include <string>

namespace cfgtest {

// Everything logged since the last call (the log ring is drained through a window sink).
std::wstring TakeLog();

// The document serialised compactly; empty for 0.
std::wstring Json(int32_t doc);

// Pretends that the program lives in `folder` (with trailing "\") until the object goes away.
class ProgramFolderOverride {
  public:
    explicit ProgramFolderOverride(const std::wstring& folder);
    ~ProgramFolderOverride();
};

// Makes the key store see a computer with this name (the other identity parts fixed) until destroyed; nested
// objects restore the outer pretence.
class FakeMachine {
  public:
    explicit FakeMachine(const std::string& computerName);
    ~FakeMachine();

  private:
    std::string previous_;
};

// A machine-bound value in the key store's older cipher (the form written before the system protection), made
// for the computer that the key store sees now: under a FakeMachine it stands for a value from that computer.
std::string OlderBoundValue(const std::string& name, const std::string& plain);

// Sets the portable-text setting of the key store until destroyed (empty: unset).
class PortableText {
  public:
    explicit PortableText(const std::string& text);
    ~PortableText();
};

}  // namespace cfgtest
