// Helpers shared by the unit tests: where the build puts things and fresh scratch folders.
#pragma once

#include <string>

namespace testenv {

// Folder of the test programs (build/tests), as a Windows path.
std::wstring TestBinDir();

// Path of a helper program built from tests/<folder>/helpers/<name>.cpp.
std::wstring HelperExe(const std::wstring& name);

// A new empty folder under the system temp folder; removed with its contents by RemoveTree.
std::wstring MakeScratchDir(const std::wstring& label);
void RemoveTree(const std::wstring& dir);

// Whole-file helpers for fixtures (binary, no conversion).
bool WriteBytes(const std::wstring& path, const std::string& bytes);
std::string ReadBytes(const std::wstring& path);

}  // namespace testenv
