// FileMapC: maps one existing, non-empty file completely into memory for reading and writing, can change the file's
// length and map it again. Every failure returns 0 (or shows in FileMapC_IsViewOpen) and appends one line to the
// error log beside the executable, "<exe folder>\<exe name>_FileMapC_Err.log" ("MM-DD-YYYY, HH:MM:SS, <method>,
// <detail>" CR LF), which stops growing at 8000 bytes. One object is used by one thread at a time.
#pragma once

#include <windows.h>
#include <unknwn.h>

#include <atomic>
#include <cstdint>
#include <string>

class FileMapC : public IUnknown {
  public:
    FileMapC() {}

    HRESULT STDMETHODCALLTYPE QueryInterface(REFIID riid, void** object) override;
    ULONG STDMETHODCALLTYPE AddRef() override;
    ULONG STDMETHODCALLTYPE Release() override;
    // Opens (without sharing), maps and views the file at an ANSI path; a file that is open already is closed first.
    virtual int32_t FileMapC_Open(const std::string& path);
    virtual int32_t FileMapC_IsViewOpen();
    virtual void FileMapC_Close();  // flushes the view; nothing when no file is open
    virtual int32_t FileMapC_GetSize();
    // Sets the file to exactly newLength bytes and maps it again; after a failure to map the file is closed.
    virtual void FileMapC_Resize(int32_t newLength);
    virtual void* FileMapC_GetViewPointer();
    virtual ~FileMapC();

  protected:
    // Internal steps; each logs its own failures under its own name.
    int32_t FileMapC_OpenMapping();
    void FileMapC_CloseMapping();
    int32_t FileMapC_OpenView();
    int32_t FileMapC_FlushView();
    void FileMapC_CloseView();
    void FileMapC_LogError(const std::string& message);

  private:
    void Log(const char* method, const char* detail);
    // Closes the file handle (logging "file close error" under method) and sets every field to 0.
    void CloseFileAndReset(const char* method);

    std::atomic<ULONG> refs_{1};
    HANDLE file_ = nullptr;
    HANDLE mapping_ = nullptr;
    void* view_ = nullptr;
};
