// The product's own activation path (CLSIDFromProgID, then CoCreateInstance) against a class registered for the
// test: a ProgID key with its CLSID in the prefix's registry, and a class object registered in the Office
// thread's apartment. No factory seam is involved.
#include "core/com_apartment.h"
#include "tools/office/office_fixture.h"

using officefix::OfficeTest;
using officefix::Result;

namespace {

// {6A3B0C52-8E1D-4F7A-9B21-3C5D7E9F1A24}: a class id of the tests alone.
const CLSID kTestWordClsid = {0x6a3b0c52, 0x8e1d, 0x4f7a, {0x9b, 0x21, 0x3c, 0x5d, 0x7e, 0x9f, 0x1a, 0x24}};
const wchar_t* const kTestWordClsidText = L"{6A3B0C52-8E1D-4F7A-9B21-3C5D7E9F1A24}";

class WordClassObject : public IClassFactory {
  public:
    HRESULT STDMETHODCALLTYPE QueryInterface(REFIID riid, void** out) override {
        if (riid == IID_IUnknown || riid == IID_IClassFactory) {
            *out = static_cast<IClassFactory*>(this);
            AddRef();
            return S_OK;
        }
        *out = nullptr;
        return E_NOINTERFACE;
    }
    ULONG STDMETHODCALLTYPE AddRef() override { return ++refs_; }
    ULONG STDMETHODCALLTYPE Release() override { return --refs_; }  // lives on the test's stack
    HRESULT STDMETHODCALLTYPE CreateInstance(IUnknown* outer, REFIID riid, void** out) override {
        if (outer != nullptr) {
            return CLASS_E_NOAGGREGATION;
        }
        ++made;
        IDispatch* app = nullptr;
        fake::Factory(L"Word.Application", &app);
        const HRESULT hr = app->QueryInterface(riid, out);
        app->Release();
        return hr;
    }
    HRESULT STDMETHODCALLTYPE LockServer(BOOL) override { return S_OK; }
    int made = 0;

  private:
    ULONG refs_ = 1;
};

class OfficeActivationTest : public OfficeTest {};

TEST_F(OfficeActivationTest, WordIsCreatedThroughItsRegisteredClass) {
    Install(L"Word.Application");
    HKEY key = nullptr;
    ASSERT_EQ(RegCreateKeyExW(HKEY_CLASSES_ROOT, L"Word.Application\\CLSID", 0, nullptr, 0, KEY_WRITE, nullptr, &key,
                              nullptr),
              ERROR_SUCCESS);
    RegSetValueExW(key, nullptr, 0, REG_SZ, reinterpret_cast<const BYTE*>(kTestWordClsidText),
                   static_cast<DWORD>((wcslen(kTestWordClsidText) + 1) * sizeof(wchar_t)));
    RegCloseKey(key);
    Office_SetAppFactory(nullptr);

    WordClassObject factory;
    DWORD cookie = 0;
    HRESULT registered = E_FAIL;
    INT_Office_RunOnThread([&] {
        // The Office thread enters its apartment with its first application object; the class must be there first.
        ASSERT_TRUE(COM_EnsureThreadApartment());
        registered = CoRegisterClassObject(kTestWordClsid, &factory, CLSCTX_INPROC_SERVER | CLSCTX_LOCAL_SERVER,
                                           REGCLS_MULTIPLEUSE, &cookie);
    });
    ASSERT_EQ(registered, S_OK);

    Result r;
    Call(r, "Office::Word_CreateDocument");
    EXPECT_EQ(r.Get("data.status"), "created") << r.text;
    EXPECT_EQ(factory.made, 1);

    INT_Office_RunOnThread([&] {
        INT_Word_Shutdown();
        CoRevokeClassObject(cookie);
    });
    RegDeleteKeyW(HKEY_CLASSES_ROOT, L"Word.Application\\CLSID");
}

TEST_F(OfficeActivationTest, AnUnregisteredProgIdCreatesNothing) {
    Install(L"Excel.Application");  // detected by its key, but no class behind it
    Office_SetAppFactory(nullptr);
    Result r;
    Call(r, "Office::Excel_CreateWorkbook");
    EXPECT_EQ(r.Get("message"), "Failed to create Excel.Application COM object") << r.text;
}

}  // namespace
