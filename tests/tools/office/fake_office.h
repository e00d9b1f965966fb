// An in-process IDispatch model of the Word, Excel, PowerPoint and Publisher object models, for tests: the product
// creates it through its application factory seam and talks to it exactly as to the real applications (GetIDsOfNames,
// Invoke with positional VARIANTs in reverse order, DISPID_PROPERTYPUT for puts). Members answer with the VARIANT types
// the real applications use, objects are reference counted and freed at zero, and every call is recorded. Outlook's
// folders and items are modelled the same way (its section below).
//
// Only what the tools use is modelled: a Word document is one text that ends in its paragraph mark; an Excel
// sheet is a map of cells. Header-only so that every test file of the folder can use it.
#pragma once

#include <windows.h>
#include <oleauto.h>

#include <algorithm>
#include <cwctype>
#include <map>
#include <set>
#include <string>
#include <vector>

namespace fake {

// One recorded call: the object's class, the member as called, the kind, and its arguments as texts
// ("T:abc" text, "I:17" integer, "B:1" boolean, "O:set"/"O:null" object, "-" omitted, "D:2.5" double).
struct Call {
    std::wstring object;
    // Upper case, because Invoke takes it from the interned name table; tests have to compare
    // against "SAVEAS2", not "SaveAs2".
    std::wstring member;
    WORD kind;
    // In declared order, with the value of a property put last. A plain put such as Visible = x
    // therefore records its value as the first and sole entry.
    std::vector<std::wstring> args;
};

// Process-wide state shared by every fake object: tests set the switches (refuseCreate,
// failMembers, macros) before the product runs and read the records afterwards. The model itself
// does not reset it, so calls and counters add up until a test replaces the contents.
struct World {
    std::vector<Call> calls;
    std::map<std::wstring, int> created;  // ProgID -> instances made
    bool refuseCreate = false;
    // The class part is the text given to the Object constructor and the member part is upper
    // case, for example "Document.SAVEAS2". The lookup is exact, so another spelling has no
    // effect. A call that is made to fail this way is still recorded.
    std::set<std::wstring> failMembers;  // "Class.MEMBER" that answer DISP_E_EXCEPTION
    std::set<std::wstring> macros;       // macro names the Excel model knows
    std::set<DWORD> threads;             // the threads the model's members were called on
    int inside = 0;                      // calls in progress; above 1 means two calls overlapped
    // Goes up when a call starts while another is still in progress and does not go down again, so
    // a test can check it after everything has finished.
    int overlaps = 0;
};

// A static local of an inline function is one object for the whole program, so test files that
// include this header share the same World.
inline World& TheWorld() {
    static World w;
    return w;
}

// Takes its argument by value, so the caller's string stays as it was. Member names, sheet names
// and cell addresses are compared through this, which makes those comparisons ignore case.
inline std::wstring Upper(std::wstring s) {
    for (wchar_t& c : s) {
        c = static_cast<wchar_t>(towupper(c));
    }
    return s;
}

// Looks at the exact variant type, without conversion, so a test can see whether the product
// passed 1 as an integer or as a text. VT_ERROR is how an omitted optional argument arrives.
// Doubles go through to_wstring, which prints six decimals: 2.5 is recorded as "D:2.500000". A
// null BSTR counts as the empty text "T:".
inline std::wstring ArgText(const VARIANT& v) {
    switch (v.vt) {
        case VT_BSTR:
            return L"T:" + std::wstring(v.bstrVal ? v.bstrVal : L"");
        case VT_I4:
            return L"I:" + std::to_wstring(v.lVal);
        case VT_BOOL:
            return std::wstring(L"B:") + (v.boolVal ? L"1" : L"0");
        case VT_DISPATCH:
            return v.pdispVal ? L"O:set" : L"O:null";
        case VT_ERROR:
            return L"-";
        case VT_R8:
            return L"D:" + std::to_wstring(v.dblVal);
        default:
            return L"?";
    }
}

// Arguments in declared order.
struct Args {
    // Borrowed pointers into the caller's DISPPARAMS, valid only while the Invoke that filled them
    // is running; a model object that needs a value later has to copy it.
    std::vector<VARIANT*> list;
    size_t size() const { return list.size(); }
    // False both for an argument past the end and for one passed as VT_ERROR, so members treat the
    // two ways of omitting an argument alike.
    bool Has(size_t i) const { return i < list.size() && list[i]->vt != VT_ERROR; }
    // Converts whatever type was passed. VARIANT_ALPHABOOL turns a boolean into "True" or "False"
    // instead of a number, which is what the stored visible and displayAlerts texts contain. An
    // omitted or unconvertible argument gives the empty text.
    std::wstring Text(size_t i) const {
        if (!Has(i)) {
            return L"";
        }
        VARIANT copy;
        VariantInit(&copy);
        std::wstring out;
        if (SUCCEEDED(VariantChangeType(&copy, list[i], VARIANT_ALPHABOOL, VT_BSTR))) {
            // Uses the stored BSTR length, so characters after an embedded null are kept.
            out.assign(copy.bstrVal, SysStringLen(copy.bstrVal));
        }
        VariantClear(&copy);
        return out;
    }
    // The fallback covers an omitted argument as well as one that cannot be converted.
    // VARIANT_TRUE becomes -1, not 1, so flags have to be tested with != 0.
    int Int(size_t i, int fallback = 0) const {
        if (!Has(i)) {
            return fallback;
        }
        VARIANT copy;
        VariantInit(&copy);
        int out = fallback;
        if (SUCCEEDED(VariantChangeType(&copy, list[i], 0, VT_I4))) {
            out = copy.lVal;
        }
        VariantClear(&copy);
        return out;
    }
    // Tells a name from a number by the type passed, not by the content: the text "2" selects an
    // item called 2, the integer 2 selects the second item.
    bool IsText(size_t i) const { return i < list.size() && list[i]->vt == VT_BSTR; }
    // The pointer is borrowed, with no reference added; a member that keeps it must take its own
    // through Ref.
    IDispatch* Object(size_t i) const {
        return i < list.size() && list[i]->vt == VT_DISPATCH ? list[i]->pdispVal : nullptr;
    }
};

// What an automation server returns when the member itself raised an error, as opposed to
// DISP_E_MEMBERNOTFOUND for a name the model does not have. Invoke leaves the EXCEPINFO untouched,
// so callers get just this code.
constexpr HRESULT kFail = DISP_E_EXCEPTION;

inline void SetObject(VARIANT* result, IDispatch* object) {  // takes over one reference
    if (result != nullptr) {
        result->vt = VT_DISPATCH;
        result->pdispVal = object;
    } else if (object != nullptr) {
        // A caller that wants no result still gets the reference handed over here, so it has to be
        // dropped or the freshly made object would stay alive.
        object->Release();
    }
}
// Writes straight into the VARIANT without clearing it, which relies on Invoke having initialised
// the result first. The BSTR belongs to the caller, who frees it with VariantClear.
inline void SetText(VARIANT* result, const std::wstring& text) {
    if (result != nullptr) {
        result->vt = VT_BSTR;
        result->bstrVal = SysAllocStringLen(text.data(), static_cast<UINT>(text.size()));
    }
}
inline void SetInt(VARIANT* result, int n) {
    if (result != nullptr) {
        result->vt = VT_I4;
        result->lVal = n;
    }
}
inline void SetBool(VARIANT* result, bool b) {
    if (result != nullptr) {
        result->vt = VT_BOOL;
        // VARIANT_TRUE is -1, so a plain C++ true must not be stored here.
        result->boolVal = b ? VARIANT_TRUE : VARIANT_FALSE;
    }
}

inline bool IsGet(WORD kind) {
    return (kind & (DISPATCH_PROPERTYGET | DISPATCH_METHOD)) != 0;
}
// Tests the flag alone; Invoke has already checked that a put has the right shape, so members can
// read the value from the end of the arguments.
inline bool IsPut(WORD kind) {
    return (kind & DISPATCH_PROPERTYPUT) != 0;
}
inline bool IsMethod(WORD kind) {
    return (kind & DISPATCH_METHOD) != 0;
}

// The shared IDispatch frame: names are interned (any case) into DISPIDs; Invoke unpacks the arguments, records
// the call and hands it to Member().
class Object : public IDispatch {
  public:
    // The class text serves as the object name in recorded calls and as the first half of a
    // failMembers key, so renaming it changes what tests have to look for.
    explicit Object(const wchar_t* cls) : cls_(cls) {}
    virtual ~Object() = default;

    HRESULT STDMETHODCALLTYPE QueryInterface(REFIID riid, void** out) override {
        if (riid == IID_IUnknown || riid == IID_IDispatch) {
            *out = static_cast<IDispatch*>(this);
            AddRef();
            return S_OK;
        }
        *out = nullptr;
        return E_NOINTERFACE;
    }
    ULONG STDMETHODCALLTYPE AddRef() override { return ++refs_; }
    ULONG STDMETHODCALLTYPE Release() override {
        // The count is kept in a local because refs_ no longer exists once the object has deleted
        // itself.
        const ULONG left = --refs_;
        if (left == 0) {
            delete this;
        }
        return left;
    }
    HRESULT STDMETHODCALLTYPE GetTypeInfoCount(UINT* n) override {
        *n = 0;
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE GetTypeInfo(UINT, LCID, ITypeInfo**) override { return E_NOTIMPL; }
    // Does not reject unknown names: a name seen for the first time is added to the table and gets
    // an id. A misspelt member therefore shows up at Invoke, where Member answers
    // DISP_E_MEMBERNOTFOUND, and the attempt appears among the recorded calls. One name per
    // request is supported, which rules out looking up named arguments together with the member.
    HRESULT STDMETHODCALLTYPE GetIDsOfNames(REFIID, LPOLESTR* names, UINT count, LCID, DISPID* ids) override {
        if (count != 1) {
            return E_INVALIDARG;
        }
        std::vector<std::wstring>& table = Names();
        const std::wstring name = Upper(names[0]);
        auto it = std::find(table.begin(), table.end(), name);
        if (it == table.end()) {
            table.push_back(name);
            // push_back may move the table's storage, which invalidates the end iterator found
            // above, so the position is taken anew.
            it = table.end() - 1;
        }
        // Ids start at 1, so 0, which is DISPID_VALUE, and the negative reserved ids stay out of
        // the table. The first name ever asked for gets 1, the second 2, whichever class was
        // asked.
        ids[0] = static_cast<DISPID>(it - table.begin()) + 1;
        return S_OK;
    }
    // The order matters: the id and the put form are checked first, then the call is recorded,
    // then a configured failure is applied, and last the member runs. Failures set through
    // failMembers are thus visible in the records, while calls refused by the first checks are
    // not.
    HRESULT STDMETHODCALLTYPE
    Invoke(DISPID id, REFIID, LCID, WORD kind, DISPPARAMS* params, VARIANT* result, EXCEPINFO*, UINT*) override {
        std::vector<std::wstring>& table = Names();
        if (id < 1 || static_cast<size_t>(id) > table.size()) {
            return DISP_E_MEMBERNOTFOUND;
        }
        // A copy, so it stays valid even if a name lookup made while the member runs makes the
        // table grow.
        const std::wstring member = table[id - 1];
        Args args;
        // rgvarg holds named arguments first and then the positional ones in reverse. For f(a, b,
        // c) there are 3 arguments and none named, so the loop takes rgvarg[2], [1], [0], giving
        // a, b, c. It stops before the named ones.
        for (UINT i = params->cArgs; i > params->cNamedArgs; --i) {
            args.list.push_back(&params->rgvarg[i - 1]);
        }
        if (IsPut(kind)) {
            // IDispatch requires the new value of a put to be passed as one argument named
            // DISPID_PROPERTYPUT. Refusing other shapes makes a caller that forgot it fail here as
            // it would with a real application.
            if (params->cNamedArgs != 1 || params->rgdispidNamedArgs[0] != DISPID_PROPERTYPUT) {
                return DISP_E_PARAMNOTOPTIONAL;
            }
            // The value sits in rgvarg[0] and goes behind the positional arguments. For a plain
            // property there are none of those, so members read it as argument 0.
            args.list.push_back(&params->rgvarg[0]);
        }
        Call call{cls_, member, kind, {}};
        for (VARIANT* v : args.list) {
            call.args.push_back(ArgText(*v));
        }
        World& world = TheWorld();
        world.calls.push_back(call);
        world.threads.insert(GetCurrentThreadId());
        if (world.failMembers.count(cls_ + L"." + member) != 0) {
            return kFail;
        }
        if (result != nullptr) {
            // The result is a pure output whose old content may be uninitialised, so it is set up
            // rather than cleared. A member that has nothing to answer leaves it VT_EMPTY.
            VariantInit(result);
        }
        // inside covers exactly the time spent in Member. A second call that enters before the
        // first has left raises it to 2 and counts as one overlap.
        if (++world.inside > 1) {
            ++world.overlaps;
        }
        const HRESULT hr = Member(member, kind, args, result);
        --world.inside;
        return hr;
    }

  protected:
    // Contract for the classes below: name is upper case, result may be null, and an object put
    // into result carries one reference for the caller. Unknown names have to answer
    // DISP_E_MEMBERNOTFOUND.
    virtual HRESULT Member(const std::wstring& name, WORD kind, const Args& args, VARIANT* result) = 0;

  private:
    // One table for all classes, so the same member name has the same id on each object and ids
    // can be cached by a caller across objects.
    static std::vector<std::wstring>& Names() {
        static std::vector<std::wstring> names;
        return names;
    }
    std::wstring cls_;
    // Starts at 1: whoever writes new owns that reference and either stores it, hands it to
    // SetObject or releases it.
    ULONG refs_ = 1;
};

// Adds a reference and returns the same pointer with its own type, so taking and storing or
// handing out a reference fits in one expression. The object must not be null.
template <typename T>
T* Ref(T* object) {
    object->AddRef();
    return object;
}

// --- Word

class WordApp;

// The application holds a reference to each open document, while the document points back without
// one; a counted pointer back would form a cycle in which neither side is ever freed. The members
// are public so that tests can read the state directly without producing recorded calls.
class WordDoc : public Object {
  public:
    WordDoc(WordApp* app, const std::wstring& docName) : Object(L"Document"), name(docName), app_(app) {}
    // The text passed to Open, or "Document1", "Document2" and so on for added documents.
    std::wstring name;
    std::wstring text = L"\r";  // Word's documents always end in a paragraph mark
    std::wstring savedAs;
    int saves = 0;
    bool closed = false;
    // The first argument of Close as text; empty when it was omitted or the document is still
    // open.
    std::wstring closedWith;

  protected:
    HRESULT Member(const std::wstring& m, WORD kind, const Args& args, VARIANT* result) override;

  private:
    WordApp* app_;
};

// A pair of zero-based offsets into the document's text, end exclusive; the text itself stays in
// the document. The offsets are not moved when the text changes, so after an edit a caller has to
// ask for a new range or set Start and End again. The counted document keeps the range usable
// after the application has let go of it.
class WordRange : public Object {
  public:
    WordRange(WordDoc* doc, int start, int end) : Object(L"Range"), doc_(Ref(doc)), start_(start), end_(end) {}
    ~WordRange() override { doc_->Release(); }
    WordDoc* Doc() const { return doc_; }

  protected:
    HRESULT Member(const std::wstring& m, WORD kind, const Args& args, VARIANT* result) override;

  private:
    WordDoc* doc_;
    int start_;
    int end_;
};

// Searches the document's text from its beginning, with exact letter case. It knows the document
// and not the range it was asked from, so the offsets of that range do not limit the search.
class WordFind : public Object {
  public:
    explicit WordFind(WordDoc* doc) : Object(L"Find"), doc_(Ref(doc)) {}
    ~WordFind() override { doc_->Release(); }

  protected:
    HRESULT Member(const std::wstring& m, WORD, const Args& args, VARIANT* result) override {
        if (m != L"EXECUTE") {
            return DISP_E_MEMBERNOTFOUND;
        }
        // FindText(0) ... ReplaceWith(9), Replace(10): 1 one, 2 all.
        const std::wstring what = args.Text(0);
        const std::wstring with = args.Text(9);
        const int mode = args.Int(10);
        std::wstring& text = doc_->text;
        size_t at = text.find(what);
        // Worked out before anything is replaced, so the answer tells whether the text was there
        // and not whether it still is. An empty search text would match at position 0, so it is
        // ruled out explicitly.
        const bool found = !what.empty() && at != std::wstring::npos;
        while (mode != 0 && at != std::wstring::npos && !what.empty()) {
            text.replace(at, what.size(), with);
            // The next search starts behind the inserted text; otherwise replacing "a" with "aa"
            // would find its own output and not end. With "a b a" and mode 2 the matches are at 0
            // and then, searching from 2, at 5, which gives "aa b aa". Mode 1 leaves after the
            // first pass, mode 0 does not enter.
            at = mode == 2 ? text.find(what, at + with.size()) : std::wstring::npos;
        }
        SetBool(result, found);
        return S_OK;
    }

  private:
    WordDoc* doc_;
};

// Stands for the cursor in whichever document is active at the time of the call, not at the time
// the selection was fetched. The application is not counted here, so it has to outlive the
// selection.
class WordSelection : public Object {
  public:
    explicit WordSelection(WordApp* app) : Object(L"Selection"), app_(app) {}

  protected:
    HRESULT Member(const std::wstring& m, WORD, const Args& args, VARIANT* result) override;

  private:
    WordApp* app_;
};

class WordDocs;

// Root of the Word model and owner of the open documents. Reading Documents or Selection makes a
// small new object each time; the lasting state is all kept here and in the documents, so those
// helpers may be dropped at will.
class WordApp : public Object {
  public:
    WordApp() : Object(L"WordApp") {}
    ~WordApp() override {
        for (WordDoc* d : docs) {
            d->Release();
        }
    }
    std::vector<WordDoc*> docs;  // open documents, one reference each
    // Borrowed: either null or one of docs, whose reference keeps it alive. Remove keeps that true
    // when a document goes.
    WordDoc* active = nullptr;
    // Holds the converted number, so a boolean true arrives as -1; only zero means hidden.
    int visible = 0;
    int quits = 0;
    // Counts Add calls and is not lowered on close, so the names of added documents are not used
    // twice.
    int added = 0;
    // Names for which Open fails, compared exactly. Other names open without looking at the disk
    // and start as an empty document.
    std::set<std::wstring> unopenable;

    // Does nothing for a document that is not in the list. When the active one goes, the last
    // remaining one takes over: with A, B, C open and C active, removing C makes B active, and
    // removing the last document leaves no active one.
    void Remove(WordDoc* doc) {
        auto it = std::find(docs.begin(), docs.end(), doc);
        if (it != docs.end()) {
            docs.erase(it);
            if (active == doc) {
                active = docs.empty() ? nullptr : docs.back();
            }
            // Comes last, because it may free the document; after this line the pointer must not
            // be used.
            doc->Release();
        }
    }

  protected:
    HRESULT Member(const std::wstring& m, WORD kind, const Args& args, VARIANT* result) override;
};

class WordDocs : public Object {
  public:
    explicit WordDocs(WordApp* app) : Object(L"Documents"), app_(Ref(app)) {}
    ~WordDocs() override { app_->Release(); }

  protected:
    HRESULT Member(const std::wstring& m, WORD, const Args& args, VARIANT* result) override {
        if (m == L"COUNT") {
            SetInt(result, static_cast<int>(app_->docs.size()));
            return S_OK;
        }
        if (m != L"ADD" && m != L"OPEN") {
            return DISP_E_MEMBERNOTFOUND;
        }
        std::wstring name;
        if (m == L"OPEN") {
            name = args.Text(0);
            if (app_->unopenable.count(name) != 0) {
                return kFail;
            }
        } else {
            name = L"Document" + std::to_wstring(++app_->added);
        }
        WordDoc* doc = new WordDoc(app_, name);
        // The document is born with one reference, which the list takes over; the caller gets a
        // second one below. Closing gives back the first, and the object lives on until the caller
        // releases the second.
        app_->docs.push_back(doc);
        app_->active = doc;
        SetObject(result, Ref(doc));
        return S_OK;
    }

  private:
    WordApp* app_;
};

inline HRESULT WordApp::Member(const std::wstring& m, WORD kind, const Args& args, VARIANT* result) {
    if (m == L"DOCUMENTS") {
        // A new object brings its own first reference, so it goes to SetObject without Ref;
        // existing objects such as the active document need Ref.
        SetObject(result, new WordDocs(this));
    } else if (m == L"ACTIVEDOCUMENT") {
        if (active == nullptr) {
            return kFail;  // Word raises "no document is open"
        }
        SetObject(result, Ref(active));
    } else if (m == L"SELECTION") {
        SetObject(result, new WordSelection(this));
    } else if (m == L"VISIBLE") {
        if (IsPut(kind)) {
            visible = args.Int(0);
        } else {
            SetBool(result, visible != 0);
        }
    } else if (m == L"QUIT") {
        // Quitting empties the application but does not free it: the object stays until its
        // references are released, so a test can still read quits and visible.
        ++quits;
        // Ends because Remove finds the last element each time and erases it, which also leaves
        // active null.
        while (!docs.empty()) {
            Remove(docs.back());
        }
    } else {
        return DISP_E_MEMBERNOTFOUND;
    }
    return S_OK;
}

inline HRESULT WordDoc::Member(const std::wstring& m, WORD, const Args& args, VARIANT* result) {
    if (closed) {
        return kFail;  // the object of a closed document
    }
    if (m == L"CONTENT") {
        // Covers the final paragraph mark too: a new document answers Start 0 and End 1.
        SetObject(result, new WordRange(this, 0, static_cast<int>(text.size())));
    } else if (m == L"SAVE") {
        ++saves;
    } else if (m == L"SAVEAS2") {
        savedAs = args.Text(0);
    } else if (m == L"EXPORTASFIXEDFORMAT") {
        // nothing to render; the recorded call shows what was asked
    } else if (m == L"ACTIVATE") {
        app_->active = this;
    } else if (m == L"CLOSE") {
        // Both fields are set before Remove, which may give back the last reference and free this
        // object; nothing may touch the document after that call.
        closedWith = args.Text(0);
        closed = true;
        app_->Remove(this);
    } else {
        return DISP_E_MEMBERNOTFOUND;
    }
    return S_OK;
}

inline HRESULT WordRange::Member(const std::wstring& m, WORD kind, const Args& args, VARIANT* result) {
    const int size = static_cast<int>(doc_->text.size());
    if (m == L"START" || m == L"END") {
        // A reference to the chosen field, so that Start and End share the bounds check and the
        // read below.
        int& field = m == L"START" ? start_ : end_;
        if (IsPut(kind)) {
            const int v = args.Int(0);
            // Positions from 0 to the length of the text are accepted, the length itself being the
            // end of the document. A refused value leaves the range as it was.
            if (v < 0 || v > size) {
                return kFail;
            }
            field = v;
        } else {
            SetInt(result, field);
        }
    } else if (m == L"TEXT") {
        if (IsPut(kind)) {
            // With Start equal to End this inserts without removing anything, and an End set below
            // Start counts as length 0 as well. The range keeps its old offsets after the write.
            doc_->text.replace(start_, std::max(0, end_ - start_), args.Text(0));
        } else {
            // End is exclusive: for "Hello" plus the paragraph mark, Start 0 and End 5 give
            // "Hello" without the mark.
            SetText(result, doc_->text.substr(start_, end_ - start_));
        }
    } else if (m == L"FIND") {
        SetObject(result, new WordFind(doc_));
    } else {
        return DISP_E_MEMBERNOTFOUND;
    }
    return S_OK;
}

inline HRESULT WordSelection::Member(const std::wstring& m, WORD, const Args& args, VARIANT*) {
    if (m != L"TYPETEXT") {
        return DISP_E_MEMBERNOTFOUND;
    }
    if (app_->active == nullptr) {
        return kFail;
    }
    std::wstring& text = app_->active->text;
    // Needs a text that is not empty, which holds while the paragraph mark is there: typing X into
    // "ab" plus mark inserts at position 2 and gives "abX" plus mark.
    text.insert(text.size() - 1, args.Text(0));  // the cursor sits before the final mark
    return S_OK;
}

// --- Excel

struct Cell {
    // Decides which of the value fields counts; number and boolean may hold leftovers from an
    // earlier value and must not be read without looking at kind.
    enum Kind { kEmpty, kNumber, kBool, kText, kError } kind = kEmpty;
    double number = 0;
    bool boolean = false;
    std::wstring text;
    // The text as entered, starting with "=", while kind and number hold its result. Empty for a
    // constant.
    std::wstring formula;
    std::wstring numberFormat;
    std::wstring fontName;
    int fontSize = 0;
    // The put value as a number, so a boolean true is stored as -1.
    int bold = 0;
    // -1 means that no fill colour was ever put, which keeps it apart from colour 0, black.
    int color = -1;
};

// A cell holding text as typed (Excel keeps a text cell's blanks and letter case).
inline Cell TextCell(const std::wstring& text) {
    Cell c;
    c.kind = Cell::kText;
    c.text = text;
    return c;
}

// The size of the sheet grid, whose last column is XFD. Addresses that leave out rows or columns
// are widened to these limits.
constexpr int kMaxRow = 1048576;
constexpr int kMaxCol = 16384;

inline int ColumnNumber(const std::wstring& letters) {
    int n = 0;
    for (wchar_t c : letters) {
        // Digits run from A = 1 to Z = 26 with no zero. "AB" gives 1, then 1 * 26 + 2 = 28. The
        // caller has to pass letters only.
        n = n * 26 + (towupper(c) - L'A' + 1);
    }
    return n;
}

inline std::wstring ColumnLetters(int col) {
    std::wstring s;
    while (col > 0) {
        // The inverse of ColumnNumber. Taking 1 off first makes up for the missing zero digit: 28
        // gives 27 % 26 = 1, so B, then 27 / 26 = 1, so A, and "AB" is built from the right. A
        // column of 0 gives the empty text.
        s.insert(s.begin(), static_cast<wchar_t>(L'A' + (col - 1) % 26));
        col = (col - 1) / 26;
    }
    return s;
}

// "A1", "$B$7", "A", "5" as one corner; false for anything else.
inline bool ParseCorner(const std::wstring& text, int& row, int& col) {
    std::wstring letters, digits;
    for (wchar_t c : text) {
        if (c == L'$') {
            continue;
        }
        // Letters count only before the first digit, so "A1B" falls through to the failing branch.
        if (iswalpha(c) && digits.empty()) {
            letters += c;
        } else if (iswdigit(c)) {
            digits += c;
        } else {
            return false;
        }
    }
    if (letters.empty() && digits.empty()) {
        return false;
    }
    // 0 stands for a part that was not written, which ParseAddress uses to recognise whole columns
    // ("A") and whole rows ("5").
    col = letters.empty() ? 0 : ColumnNumber(letters);
    row = digits.empty() ? 0 : std::stoi(digits);
    // Three letters can go past the grid, so the column is checked as well: "ZZZ" is 18278 and
    // fails.
    return col <= kMaxCol && row <= kMaxRow && letters.size() <= 3;
}

struct Box {
    // Row and column numbers start at 1 and both corners belong to the box, so a single cell has
    // equal corners and a height is r2 - r1 + 1.
    int r1, c1, r2, c2;
};

// Accepts one cell or two corners in either order and leaves box untouched when it fails. "B3:A1"
// becomes rows 1 to 3, columns 1 to 2; "A:B" becomes columns 1 to 2 over every row; "2:3" becomes
// rows 2 to 3 over every column.
inline bool ParseAddress(const std::wstring& address, Box& box) {
    const size_t colon = address.find(L':');
    int ra = 0, ca = 0, rb = 0, cb = 0;
    // Without a colon the position is npos, and substr then yields the whole address.
    if (!ParseCorner(address.substr(0, colon), ra, ca)) {
        return false;
    }
    if (colon == std::wstring::npos) {
        rb = ra;
        cb = ca;
        if (ra == 0 || ca == 0) {
            return false;  // "A" or "5" alone is not a range
        }
    } else if (!ParseCorner(address.substr(colon + 1), rb, cb)) {
        return false;
    }
    // Both corners must leave out the same part: "A:B" and "2:3" pass, "A:B2" and "A:3" do not.
    if ((ra == 0) != (rb == 0) || (ca == 0) != (cb == 0)) {
        return false;
    }
    box = Box{ra == 0 ? 1 : std::min(ra, rb), ca == 0 ? 1 : std::min(ca, cb), ra == 0 ? kMaxRow : std::max(ra, rb),
              ca == 0 ? kMaxCol : std::max(ca, cb)};
    return true;
}

class ExcelSheet;
class ExcelBook;
class ExcelApp;

// The text that Find and Sort compare and that Formula answers for a constant. Numbers are
// converted by OLE automation, so 2 reads "2" and not "2.000000"; the decimal sign follows the
// user's locale. Empty and error cells both give the empty text.
inline std::wstring CellText(const Cell& c) {
    switch (c.kind) {
        case Cell::kNumber: {
            VARIANT v;
            v.vt = VT_R8;
            v.dblVal = c.number;
            VARIANT s;
            VariantInit(&s);
            std::wstring out;
            if (SUCCEEDED(VariantChangeType(&s, &v, 0, VT_BSTR))) {
                out = s.bstrVal;
            }
            VariantClear(&s);
            return out;
        }
        case Cell::kBool:
            return c.boolean ? L"True" : L"False";
        case Cell::kText:
            return c.text;
        default:
            return L"";
    }
}

// A sparse grid: only cells that were touched have an entry, so ranges over whole rows or columns
// cost nothing until written. Ranges hold a reference to the sheet, and its book holds another.
class ExcelSheet : public Object {
  public:
    ExcelSheet(ExcelBook* book, const std::wstring& name) : Object(L"Worksheet"), book(book), name(name) {}
    ExcelBook* book;  // not owned; the book outlives its sheets' use in tests
    std::wstring name;
    // Keyed by row and then column, both starting at 1, so walking the map goes row by row.
    std::map<std::pair<int, int>, Cell> cells;
    int autofits = 0;
    bool selected = false;

    // Creates the cell when it is not there, which is needed to format a blank cell. Code that
    // just reads should use Get, which answers an empty cell without adding an entry.
    Cell& At(int r, int c) { return cells[{r, c}]; }
    Cell Get(int r, int c) const {
        auto it = cells.find({r, c});
        return it == cells.end() ? Cell{} : it->second;
    }
    // Adds numeric cells and passes over texts, booleans and errors. It walks the stored cells
    // rather than the box, so summing a whole column stays cheap.
    double Sum(const Box& b) const {
        double total = 0;
        for (const auto& [key, cell] : cells) {
            if (key.first >= b.r1 && key.first <= b.r2 && key.second >= b.c1 && key.second <= b.c2 &&
                cell.kind == Cell::kNumber) {
                total += cell.number;
            }
        }
        return total;
    }
    // Excel's conversion of a text given to Value or Formula.
    void Assign(int r, int c, const std::wstring& text) {
        // Value and formula are replaced while number format, font and colour stay, as when typing
        // into a formatted cell.
        Cell& cell = At(r, c);
        cell.formula.clear();
        cell.text.clear();
        if (text.empty()) {
            cell.kind = Cell::kEmpty;
            return;
        }
        if (text[0] == L'=') {
            cell.formula = text;
            Box b;
            const std::wstring up = Upper(text);
            // For "=SUM(A1:A3)", 11 characters long, substr(5, 5) cuts out "A1:A3". "=SUM()"
            // yields an empty address, which ParseAddress refuses, so it ends as an error cell.
            if (up.rfind(L"=SUM(", 0) == 0 && up.back() == L')' && ParseAddress(up.substr(5, up.size() - 6), b)) {
                cell.kind = Cell::kNumber;
                // Worked out once, at the moment of entry; later changes to the summed cells do
                // not alter it.
                cell.number = Sum(b);
            } else {
                cell.kind = Cell::kError;  // #NAME?
            }
            return;
        }
        const std::wstring up = Upper(text);
        if (up == L"TRUE" || up == L"FALSE") {
            cell.kind = Cell::kBool;
            cell.boolean = up == L"TRUE";
            return;
        }
        wchar_t* end = nullptr;
        const double n = wcstod(text.c_str(), &end);
        // A number must use up the whole text: "1e3" becomes 1000, while "12abc" and "5 " stay
        // texts. wcstod skips leading blanks by itself, so " 5" needs the separate check to remain
        // a text.
        if (end != text.c_str() && *end == 0 && !iswspace(text[0])) {
            cell.kind = Cell::kNumber;
            cell.number = n;
            return;
        }
        cell.kind = Cell::kText;
        cell.text = text;
    }
    void ShiftRows(int from, int by) {  // by +1 insert before `from`, -1 delete row `from`
        // Map keys cannot be changed in place, so the cells are copied under their new keys and
        // the maps exchanged. Formula texts move along unchanged.
        std::map<std::pair<int, int>, Cell> moved;
        for (auto& [key, cell] : cells) {
            if (by < 0 && key.first == from) {
                continue;
            }
            // Inserting before row 3 moves rows 3 and below down: 3 becomes 4, 2 stays. Deleting
            // row 3 drops its cells above, and from row 4 on the number falls by one, so 4 becomes
            // 3.
            moved[{key.first >= from + (by < 0 ? 1 : 0) ? key.first + by : key.first, key.second}] = cell;
        }
        cells.swap(moved);
    }
    // The same rules as ShiftRows, applied to the column half of the key: inserting before column
    // 2 turns B into C and leaves A alone.
    void ShiftCols(int from, int by) {
        std::map<std::pair<int, int>, Cell> moved;
        for (auto& [key, cell] : cells) {
            if (by < 0 && key.second == from) {
                continue;
            }
            moved[{key.first, key.second >= from + (by < 0 ? 1 : 0) ? key.second + by : key.second}] = cell;
        }
        cells.swap(moved);
    }

  protected:
    HRESULT Member(const std::wstring& m, WORD kind, const Args& args, VARIANT* result) override;
};

// A box on a sheet, without cell data of its own, so two ranges over the same cells see each
// other's writes. Resize, Cells, EntireRow and the like answer with new range objects and leave
// this one as it is.
class ExcelRange : public Object {
  public:
    // Records that a range came from EntireRow or EntireColumn. Insert and Delete depend on this
    // mark and not on the box, so Range("2:2") covers the same cells as a whole row but does not
    // count as one.
    enum class Whole { kNo, kRows, kColumns };
    ExcelRange(ExcelSheet* sheet, Box box, Whole whole = Whole::kNo)
        : Object(L"Range"), sheet_(Ref(sheet)), box_(box), whole_(whole) {}
    ~ExcelRange() override { sheet_->Release(); }
    Box box() const { return box_; }
    ExcelSheet* sheet() const { return sheet_; }

  protected:
    HRESULT Member(const std::wstring& m, WORD kind, const Args& args, VARIANT* result) override;

  private:
    template <typename F>
    void ForEachUsedOrBox(F f) {  // every cell of a small box; the used cells of a large one
        // The cast makes the product 64 bits wide: the full grid has 1048576 * 16384 cells, over
        // 17 billion, which does not fit an int.
        const long long area = static_cast<long long>(box_.r2 - box_.r1 + 1) * (box_.c2 - box_.c1 + 1);
        // In a small box missing cells are created through At, so a format given to blank cells is
        // kept. Beyond 4096 cells, for instance a whole column, just the stored cells inside the
        // box are visited.
        if (area <= 4096) {
            for (int r = box_.r1; r <= box_.r2; ++r) {
                for (int c = box_.c1; c <= box_.c2; ++c) {
                    f(sheet_->At(r, c));
                }
            }
        } else {
            for (auto& [key, cell] : sheet_->cells) {
                if (key.first >= box_.r1 && key.first <= box_.r2 && key.second >= box_.c1 && key.second <= box_.c2) {
                    f(cell);
                }
            }
        }
    }
    HRESULT GetValue(VARIANT* result);
    HRESULT Find(const Args& args, VARIANT* result);
    HRESULT Sort(const Args& args);

    ExcelSheet* sheet_;
    Box box_;
    Whole whole_;
};

// Write-only: reading a font property answers DISP_E_MEMBERNOTFOUND. The font holds the range and
// the range holds the sheet, so it can be used after the caller has released both.
class ExcelFont : public Object {
  public:
    explicit ExcelFont(ExcelRange* range) : Object(L"Font"), range_(Ref(range)) {}
    ~ExcelFont() override { range_->Release(); }

  protected:
    HRESULT Member(const std::wstring& m, WORD kind, const Args& args, VARIANT*) override {
        if (!IsPut(kind)) {
            return DISP_E_MEMBERNOTFOUND;
        }
        const Box b = range_->box();
        for (int r = b.r1; r <= b.r2; ++r) {
            for (int c = b.c1; c <= b.c2; ++c) {
                Cell& cell = range_->sheet()->At(r, c);
                if (m == L"NAME") {
                    cell.fontName = args.Text(0);
                } else if (m == L"SIZE") {
                    cell.fontSize = args.Int(0);
                } else if (m == L"BOLD") {
                    cell.bold = args.Int(0);
                } else {
                    // Reached at the first cell if the name is unknown, so no font field has been
                    // changed by then.
                    return DISP_E_MEMBERNOTFOUND;
                }
            }
        }
        return S_OK;
    }

  private:
    ExcelRange* range_;
};

// The cell fill, handled like the font: a put reaches each cell of the box and creates those that
// were blank, and the range is kept alive by a counted reference.
class ExcelInterior : public Object {
  public:
    explicit ExcelInterior(ExcelRange* range) : Object(L"Interior"), range_(Ref(range)) {}
    ~ExcelInterior() override { range_->Release(); }

  protected:
    HRESULT Member(const std::wstring& m, WORD kind, const Args& args, VARIANT*) override {
        if (m != L"COLOR" || !IsPut(kind)) {
            return DISP_E_MEMBERNOTFOUND;
        }
        const Box b = range_->box();
        for (int r = b.r1; r <= b.r2; ++r) {
            for (int c = b.c1; c <= b.c2; ++c) {
                range_->sheet()->At(r, c).color = args.Int(0);
            }
        }
        return S_OK;
    }

  private:
    ExcelRange* range_;
};

class ExcelSheets;

// Owns its sheets, one reference each, and is owned by the application's list; the pointer to the
// application is not counted, which avoids a cycle.
class ExcelBook : public Object {
  public:
    ExcelBook(ExcelApp* app, const std::wstring& name) : Object(L"Workbook"), app(app), name(name) {}
    ~ExcelBook() override {
        for (ExcelSheet* s : sheets) {
            s->Release();
        }
    }
    ExcelApp* app;
    std::wstring name;
    std::vector<ExcelSheet*> sheets;
    // An index into sheets, not a pointer. Add inserts at this index and leaves it alone, so the
    // new sheet becomes the active one: [Sheet1] with index 0 turns into [Sheet2, Sheet1], still
    // with index 0.
    size_t active = 0;
    int nextSheet = 1;
    int saves = 0;
    std::wstring savedAs;
    std::wstring closedWith;
    bool closed = false;

    // Returns a borrowed pointer; the list owns the reference. A position past the end is cut back
    // to the end. The counter moves on for named sheets too: after Sheet1 and a sheet called
    // "Data", the next unnamed one is Sheet3.
    ExcelSheet* AddSheet(const std::wstring& sheetName, size_t at) {
        ExcelSheet* s = new ExcelSheet(this, sheetName.empty() ? L"Sheet" + std::to_wstring(nextSheet) : sheetName);
        ++nextSheet;
        sheets.insert(sheets.begin() + static_cast<long>(std::min(at, sheets.size())), s);
        return s;
    }
    // Picks a sheet by name, ignoring case, when a text was passed, otherwise by number from 1.
    // Null means no such sheet, which includes an omitted argument, since that reads as 0. The
    // pointer is borrowed.
    ExcelSheet* Sheet(const Args& args, size_t i) {
        if (args.IsText(i)) {
            for (ExcelSheet* s : sheets) {
                if (Upper(s->name) == Upper(args.Text(i))) {
                    return s;
                }
            }
            return nullptr;
        }
        const int n = args.Int(i);
        return n >= 1 && static_cast<size_t>(n) <= sheets.size() ? sheets[n - 1] : nullptr;
    }
    // Compares with exact letter case, unlike Sheet, and returns a borrowed pointer or null.
    ExcelSheet* Named(const std::wstring& sheetName) {
        for (ExcelSheet* s : sheets) {
            if (s->name == sheetName) {
                return s;
            }
        }
        return nullptr;
    }

  protected:
    HRESULT Member(const std::wstring& m, WORD kind, const Args& args, VARIANT* result) override;
};

class ExcelSheets : public Object {
  public:
    explicit ExcelSheets(ExcelBook* book) : Object(L"Worksheets"), book_(Ref(book)) {}
    ~ExcelSheets() override { book_->Release(); }

  protected:
    HRESULT Member(const std::wstring& m, WORD, const Args& args, VARIANT* result) override {
        if (m == L"COUNT") {
            SetInt(result, static_cast<int>(book_->sheets.size()));
        } else if (m == L"ITEM") {
            ExcelSheet* s = book_->Sheet(args, 0);
            if (s == nullptr) {
                return kFail;  // "Subscript out of range"
            }
            SetObject(result, Ref(s));
        } else if (m == L"ADD") {
            SetObject(result, Ref(book_->AddSheet(L"", book_->active)));  // before the active sheet
        } else {
            return DISP_E_MEMBERNOTFOUND;
        }
        return S_OK;
    }

  private:
    ExcelBook* book_;
};

// Root of the Excel model and owner of the open workbooks. Unlike the Word model it keeps no
// active workbook; callers go through Workbooks or the object they got from Add or Open.
class ExcelApp : public Object {
  public:
    ExcelApp() : Object(L"ExcelApp") {}
    ~ExcelApp() override {
        for (ExcelBook* b : books) {
            b->Release();
        }
    }
    std::vector<ExcelBook*> books;
    // Kept as text, "True" or "False" for a boolean, and empty until put, so a test can tell "set
    // to false" from "not set".
    std::wstring visible;
    std::wstring displayAlerts;
    int added = 0;
    // The reverse of the Word model's list: a path that is not named here cannot be opened, so a
    // test has to add it first, spelt exactly as the product will pass it.
    std::set<std::wstring> openable;  // paths OPEN accepts

    ExcelBook* NewBook(const std::wstring& name) {
        ExcelBook* b = new ExcelBook(this, name);
        // A new or opened workbook starts with one sheet, Sheet1, so index 0 is valid for
        // ActiveSheet.
        b->AddSheet(L"", 0);
        books.push_back(b);
        return b;
    }
    void Remove(ExcelBook* book) {
        auto it = std::find(books.begin(), books.end(), book);
        if (it != books.end()) {
            books.erase(it);
            // The list's own reference; if nobody else holds the workbook, it is freed here
            // together with its reference on each sheet.
            book->Release();
        }
    }

  protected:
    HRESULT Member(const std::wstring& m, WORD kind, const Args& args, VARIANT* result) override;
};

class ExcelBooks : public Object {
  public:
    explicit ExcelBooks(ExcelApp* app) : Object(L"Workbooks"), app_(Ref(app)) {}
    ~ExcelBooks() override { app_->Release(); }

  protected:
    HRESULT Member(const std::wstring& m, WORD, const Args& args, VARIANT* result) override {
        if (m == L"COUNT") {
            SetInt(result, static_cast<int>(app_->books.size()));
        } else if (m == L"ITEM") {
            const int n = args.Int(0);
            if (n < 1 || static_cast<size_t>(n) > app_->books.size()) {
                return kFail;
            }
            SetObject(result, Ref(app_->books[n - 1]));
        } else if (m == L"ADD") {
            SetObject(result, Ref(app_->NewBook(L"Book" + std::to_wstring(++app_->added))));
        } else if (m == L"OPEN") {
            if (app_->openable.count(args.Text(0)) == 0) {
                return kFail;
            }
            SetObject(result, Ref(app_->NewBook(args.Text(0))));
        } else {
            return DISP_E_MEMBERNOTFOUND;
        }
        return S_OK;
    }

  private:
    ExcelApp* app_;
};

inline HRESULT ExcelApp::Member(const std::wstring& m, WORD kind, const Args& args, VARIANT* result) {
    if (m == L"WORKBOOKS") {
        SetObject(result, new ExcelBooks(this));
    } else if (m == L"VISIBLE" && IsPut(kind)) {
        visible = args.Text(0);
    } else if (m == L"DISPLAYALERTS" && IsPut(kind)) {
        displayAlerts = args.Text(0);
    } else if (m == L"RUN") {
        // Looked up in World rather than in the application, so a test can name the macros before
        // the product has created Excel. The name must match exactly, including any workbook
        // prefix the product passes.
        if (TheWorld().macros.count(args.Text(0)) == 0) {
            return kFail;  // "Cannot run the macro"
        }
    } else {
        return DISP_E_MEMBERNOTFOUND;
    }
    return S_OK;
}

inline HRESULT ExcelBook::Member(const std::wstring& m, WORD, const Args& args, VARIANT* result) {
    if (closed) {
        return kFail;
    }
    if (m == L"WORKSHEETS") {
        // Worksheets without an argument gives the collection; with one it goes straight to the
        // sheet, as in Worksheets("Data").
        if (args.size() == 0) {
            SetObject(result, new ExcelSheets(this));
            return S_OK;
        }
        ExcelSheet* s = Sheet(args, 0);
        if (s == nullptr) {
            return kFail;
        }
        SetObject(result, Ref(s));
    } else if (m == L"ACTIVESHEET") {
        SetObject(result, Ref(sheets[active]));
    } else if (m == L"NAME") {
        SetText(result, name);
    } else if (m == L"SAVE") {
        ++saves;
    } else if (m == L"SAVEAS") {
        savedAs = args.Text(0);
    } else if (m == L"EXPORTASFIXEDFORMAT") {
    } else if (m == L"CLOSE") {
        // As in WordDoc, the state is recorded before Remove, since that may free this workbook.
        closedWith = args.Text(0);
        closed = true;
        app->Remove(this);
    } else {
        return DISP_E_MEMBERNOTFOUND;
    }
    return S_OK;
}

inline HRESULT ExcelSheet::Member(const std::wstring& m, WORD kind, const Args& args, VARIANT* result) {
    if (m == L"NAME") {
        if (IsPut(kind)) {
            // A name that is already used in the book, in the same letter case, or that contains a
            // slash is refused, and the old name stays.
            if (book->Named(args.Text(0)) != nullptr || args.Text(0).find(L'/') != std::wstring::npos) {
                return kFail;
            }
            name = args.Text(0);
        } else {
            SetText(result, name);
        }
    } else if (m == L"RANGE") {
        Box b;
        if (!ParseAddress(Upper(args.Text(0)), b)) {
            return kFail;
        }
        SetObject(result, new ExcelRange(this, b));
    } else if (m == L"CELLS") {
        // The whole grid as one range, starting at A1, so Cells(r, c) on it addresses rows and
        // columns of the sheet directly.
        SetObject(result, new ExcelRange(this, Box{1, 1, kMaxRow, kMaxCol}));
    } else if (m == L"DELETE") {
        // Excel does not delete the last sheet of a workbook; here the check also keeps the list
        // from becoming empty, on which ActiveSheet relies.
        if (book->sheets.size() == 1) {
            return kFail;
        }
        auto it = std::find(book->sheets.begin(), book->sheets.end(), this);
        book->sheets.erase(it);
        // The old index could point past the shortened list, so the first sheet becomes the active
        // one.
        book->active = 0;
        // Gives back the book's reference. The caller that invoked Delete still holds its own, so
        // the object remains valid until that one is released.
        Release();
    } else if (m == L"SELECT") {
        selected = true;
    } else {
        return DISP_E_MEMBERNOTFOUND;
    }
    return S_OK;
}

// Expects a result that is not null and already initialised: an empty cell writes nothing and so
// reads as VT_EMPTY. Numbers are answered as doubles even when they are whole, as Excel does.
inline void CellVariant(const Cell& c, VARIANT* result) {
    switch (c.kind) {
        case Cell::kNumber:
            result->vt = VT_R8;
            result->dblVal = c.number;
            break;
        case Cell::kBool:
            SetBool(result, c.boolean);
            break;
        case Cell::kText:
            SetText(result, c.text);
            break;
        case Cell::kError:
            result->vt = VT_ERROR;
            result->scode = static_cast<SCODE>(0x800A07D7);  // #DIV/0!
            break;
        default:
            break;
    }
}

// One cell: its value; a block: a two-dimensional array of VARIANTs, as Excel answers.
inline HRESULT ExcelRange::GetValue(VARIANT* result) {
    const long long rows = box_.r2 - box_.r1 + 1;
    const long long cols = box_.c2 - box_.c1 + 1;
    if (rows == 1 && cols == 1) {
        CellVariant(sheet_->Get(box_.r1, box_.c1), result);
        return S_OK;
    }
    // Blocks over 4096 cells are refused instead of building an array for a whole row, column or
    // sheet.
    if (rows * cols > 4096) {
        return kFail;
    }
    // Both dimensions start at 1 and rows come first, as in the arrays Excel returns; a caller
    // that counts from 0 would miss its element.
    SAFEARRAYBOUND bounds[2] = {{static_cast<ULONG>(rows), 1}, {static_cast<ULONG>(cols), 1}};
    SAFEARRAY* array = SafeArrayCreate(VT_VARIANT, 2, bounds);
    for (int r = 0; r < rows; ++r) {
        for (int c = 0; c < cols; ++c) {
            VARIANT v;
            VariantInit(&v);
            CellVariant(sheet_->Get(box_.r1 + r, box_.c1 + c), &v);
            LONG index[2] = {r + 1, c + 1};
            // SafeArrayPutElement stores its own copy of the VARIANT, strings included, so the
            // local one has to be cleared each round.
            SafeArrayPutElement(array, index, &v);
            VariantClear(&v);
        }
    }
    result->vt = VT_ARRAY | VT_VARIANT;
    // The array now belongs to the result, and the caller's VariantClear destroys it.
    result->parray = array;
    return S_OK;
}

// Reads its arguments by position: 0 the text, 3 whole-cell match when 1, 4 by columns when 2, 6
// match case. It goes through the used cells of the sheet; the box serves to decide which cell is
// looked at last. Formula cells are compared by their result, not by their formula.
inline HRESULT ExcelRange::Find(const Args& args, VARIANT* result) {
    const std::wstring what = args.Text(0);
    const bool whole = args.Int(3) == 1;
    const bool byColumns = args.Int(4) == 2;
    const bool matchCase = args.Int(6) != 0;
    std::vector<std::pair<int, int>> order;
    for (const auto& [key, cell] : sheet_->cells) {
        // Cells that exist merely because they were formatted have an entry but no content and are
        // left out.
        if (cell.kind != Cell::kEmpty) {
            order.push_back(key);
        }
    }
    std::sort(order.begin(), order.end(), [byColumns](const auto& a, const auto& b) {
        // Keys are (row, column), so their natural order is row by row; swapping the halves gives
        // column by column. With B1 and A2 filled, by rows finds B1 first and by columns finds A2
        // first.
        return byColumns ? std::make_pair(a.second, a.first) < std::make_pair(b.second, b.first) : a < b;
    });
    // The search starts after the first cell of the range, so that cell comes last.
    std::stable_partition(order.begin(), order.end(),
                          [this](const auto& k) { return !(k.first == box_.r1 && k.second == box_.c1); });
    for (const auto& key : order) {
        std::wstring value = CellText(sheet_->Get(key.first, key.second));
        std::wstring needle = what;
        if (!matchCase) {
            value = Upper(value);
            needle = Upper(needle);
        }
        if (whole ? value == needle : value.find(needle) != std::wstring::npos) {
            SetObject(result, new ExcelRange(sheet_, Box{key.first, key.second, key.first, key.second}));
            return S_OK;
        }
    }
    return S_OK;  // Nothing: VT_EMPTY
}

// Arguments by position: 0 the key range, 1 descending when 2, 7 a header row when 1. The key's
// column has to lie inside the sorted box, because the comparison looks it up with at(), which
// throws for a missing column.
inline HRESULT ExcelRange::Sort(const Args& args) {
    // The static cast is valid only for objects of this model, which is what a test's product
    // passes; the dynamic cast then tells a range from the other classes. A missing key stays null
    // and is refused.
    auto* key = dynamic_cast<ExcelRange*>(static_cast<Object*>(args.Object(0)));
    if (key == nullptr) {
        return kFail;
    }
    const int keyCol = key->box().c1;
    const bool descending = args.Int(1) == 2;
    // With a header, sorting starts one row lower: for rows 1 to 5 it covers 2 to 5 and row 1
    // keeps its place.
    const int first = box_.r1 + (args.Int(7) == 1 ? 1 : 0);
    // The rows are copied out first, keyed by column number, because writing sorted rows straight
    // into the sheet would overwrite ones still to be read.
    std::vector<std::map<int, Cell>> rows;
    for (int r = first; r <= box_.r2; ++r) {
        std::map<int, Cell> row;
        for (int c = box_.c1; c <= box_.c2; ++c) {
            row[c] = sheet_->Get(r, c);
        }
        rows.push_back(row);
    }
    std::stable_sort(rows.begin(), rows.end(), [&](const auto& a, const auto& b) {
        const Cell& x = a.at(keyCol);
        const Cell& y = b.at(keyCol);
        // Two numbers compare by value, so 9 comes before 10; if either side is something else,
        // both compare as texts, where "10" comes before "9".
        const bool less =
            x.kind == Cell::kNumber && y.kind == Cell::kNumber ? x.number < y.number : CellText(x) < CellText(y);
        const bool more =
            x.kind == Cell::kNumber && y.kind == Cell::kNumber ? y.number < x.number : CellText(y) < CellText(x);
        // Descending uses the reversed comparison and not the negation of less: equal keys must
        // answer false both ways, or the sort's ordering rule is broken. Being stable, it leaves
        // rows with equal keys in their old order.
        return descending ? more : less;
    });
    for (size_t i = 0; i < rows.size(); ++i) {
        for (const auto& [c, cell] : rows[i]) {
            // Replaces the whole cell, so formats and formula texts travel with the row.
            sheet_->At(first + static_cast<int>(i), c) = cell;
        }
    }
    return S_OK;
}

inline HRESULT ExcelRange::Member(const std::wstring& m, WORD kind, const Args& args, VARIANT* result) {
    if (m == L"VALUE" || m == L"FORMULA") {
        if (IsPut(kind)) {
            // The same text goes into each cell, limited to 64 rows and 64 columns from the top
            // left corner, so that a put on a whole column does not create a million cells.
            for (int r = box_.r1; r <= std::min(box_.r2, box_.r1 + 63); ++r) {
                for (int c = box_.c1; c <= std::min(box_.c2, box_.c1 + 63); ++c) {
                    sheet_->Assign(r, c, args.Text(0));
                }
            }
            return S_OK;
        }
        if (m == L"FORMULA") {
            // Formula answers for the top left cell alone, even for a block; a constant comes back
            // as its text.
            const Cell c = sheet_->Get(box_.r1, box_.c1);
            SetText(result, c.formula.empty() ? CellText(c) : c.formula);
            return S_OK;
        }
        return GetValue(result);
    }
    if (m == L"NUMBERFORMAT" && IsPut(kind)) {
        ForEachUsedOrBox([&](Cell& c) { c.numberFormat = args.Text(0); });
    } else if (m == L"FONT") {
        SetObject(result, new ExcelFont(this));
    } else if (m == L"INTERIOR") {
        SetObject(result, new ExcelInterior(this));
    } else if (m == L"ENTIREROW") {
        // Keeps the rows and widens the columns to the full grid. The mark is what lets Insert and
        // Delete work on the result.
        SetObject(result, new ExcelRange(sheet_, Box{box_.r1, 1, box_.r2, kMaxCol}, Whole::kRows));
    } else if (m == L"ENTIRECOLUMN") {
        SetObject(result, new ExcelRange(sheet_, Box{1, box_.c1, kMaxRow, box_.c2}, Whole::kColumns));
    } else if (m == L"AUTOFIT") {
        ++sheet_->autofits;
    } else if (m == L"INSERT" || m == L"DELETE") {
        const int by = m == L"INSERT" ? 1 : -1;
        if (whole_ == Whole::kRows) {
            sheet_->ShiftRows(box_.r1, by);
        } else if (whole_ == Whole::kColumns) {
            sheet_->ShiftCols(box_.c1, by);
        } else {
            // Inserting or deleting part of a row or column would have to move neighbouring cells,
            // so a plain range is refused.
            return kFail;
        }
    } else if (m == L"RESIZE") {
        const int rows = args.Int(0);
        const int cols = args.Int(1);
        if (rows < 1 || cols < 1) {
            return kFail;
        }
        // The top left corner stays: B2 resized to 3 rows and 2 columns covers rows 2 to 4 and
        // columns 2 to 3, that is B2:C4.
        SetObject(result, new ExcelRange(sheet_, Box{box_.r1, box_.c1, box_.r1 + rows - 1, box_.c1 + cols - 1}));
    } else if (m == L"CELLS") {
        if (args.size() == 0) {
            SetObject(result, Ref(this));
            return S_OK;
        }
        // Positions count from 1 relative to this range: on a range that starts at C5, Cells(2, 1)
        // is row 5 + 2 - 1 = 6 in column 3, so C6. The result may lie outside the box.
        const int r = box_.r1 + args.Int(0) - 1;
        const int c = box_.c1 + args.Int(1) - 1;
        SetObject(result, new ExcelRange(sheet_, Box{r, c, r, c}));
    } else if (m == L"ADDRESS") {
        // Gives the top left cell alone, in absolute form: a range that starts in row 6, column 3
        // answers "$C$6".
        SetText(result, L"$" + ColumnLetters(box_.c1) + L"$" + std::to_wstring(box_.r1));
    } else if (m == L"FIND") {
        return Find(args, result);
    } else if (m == L"SORT") {
        return Sort(args);
    } else {
        return DISP_E_MEMBERNOTFOUND;
    }
    return S_OK;
}

// --- PowerPoint and Publisher text: a shape's text frame and its text range, both reading and writing the text
// the shape keeps.

class TextOwner {
  public:
    virtual ~TextOwner() = default;
    // The single copy of the text: frames and ranges fetched at different times point here, so a
    // write through one is seen by the others and by the test.
    std::wstring text;
};

class TextPart : public Object {
  public:
    // `frameCls`: the class of the frame; its range is of class `rangeCls`.
    TextPart(IDispatch* owner, TextOwner* text, const wchar_t* cls, const wchar_t* rangeCls)
        : Object(cls), owner_(Ref(owner)), text_(text), rangeCls_(rangeCls) {}
    ~TextPart() override { owner_->Release(); }

  protected:
    HRESULT Member(const std::wstring& m, WORD kind, const Args& args, VARIANT* result) override {
        // rangeCls_ tells the two roles apart: a frame has one and answers TextRange, a range has
        // none and answers Text. The product therefore has to go TextFrame, TextRange, Text in
        // that order.
        if (rangeCls_ != nullptr && m == L"TEXTRANGE") {
            SetObject(result, new TextPart(owner_, text_, rangeCls_, nullptr));
        } else if (rangeCls_ == nullptr && m == L"TEXT") {
            if (IsPut(kind)) {
                text_->text = args.Text(0);
            } else {
                SetText(result, text_->text);
            }
        } else {
            return DISP_E_MEMBERNOTFOUND;
        }
        return S_OK;
    }

  private:
    // Owner and text are two views of the same shape. The reference is counted through the owner,
    // because TextOwner has no count of its own, and it keeps text_ valid.
    IDispatch* owner_;
    TextOwner* text_;
    // Points at a string literal of the caller and is not copied, so it must stay valid as long as
    // this object.
    const wchar_t* rangeCls_;
};

// --- PowerPoint

class PptShape : public Object, public TextOwner {
  public:
    PptShape(const std::wstring& shapeName, bool frame) : Object(L"PptShape"), name(shapeName), hasTextFrame(frame) {}
    std::wstring name;
    bool hasTextFrame;

  protected:
    HRESULT Member(const std::wstring& m, WORD, const Args&, VARIANT* result) override {
        if (m == L"NAME") {
            SetText(result, name);
        } else if (m == L"HASTEXTFRAME") {
            SetInt(result, hasTextFrame ? -1 : 0);  // msoTrue / msoFalse
        } else if (m == L"TEXTFRAME") {
            if (!hasTextFrame) {
                return kFail;  // "This shape does not have a text frame"
            }
            // The shape is passed twice: as the dispatch object to be kept alive and as the owner
            // of the text.
            SetObject(result, new TextPart(this, this, L"PptTextFrame", L"PptTextRange"));
        } else {
            return DISP_E_MEMBERNOTFOUND;
        }
        return S_OK;
    }
};

// A slide gets the placeholders of its layout: 1 title (Title 1, Subtitle 2), 2 title and content (Title 1,
// Content Placeholder 2); any other layout starts empty.
class PptSlide : public Object {
  public:
    explicit PptSlide(int slideLayout) : Object(L"Slide"), layout(slideLayout) {
        if (layout == 1 || layout == 2) {
            // The slide takes over the first reference of the shapes it makes and gives it back in
            // its destructor.
            shapes.push_back(new PptShape(L"Title 1", true));
            shapes.push_back(new PptShape(layout == 1 ? L"Subtitle 2" : L"Content Placeholder 2", true));
        }
    }
    ~PptSlide() override {
        for (PptShape* s : shapes) {
            s->Release();
        }
    }
    int layout;
    std::vector<PptShape*> shapes;

    // Exact letter case; the pointer is borrowed from the slide, and null means there is no such
    // shape.
    PptShape* Shape(const std::wstring& shapeName) {
        for (PptShape* s : shapes) {
            if (s->name == shapeName) {
                return s;
            }
        }
        return nullptr;
    }

  protected:
    HRESULT Member(const std::wstring& m, WORD, const Args&, VARIANT* result) override;
};

class PptShapes : public Object {
  public:
    explicit PptShapes(PptSlide* slide) : Object(L"PptShapes"), slide_(Ref(slide)) {}
    ~PptShapes() override { slide_->Release(); }

  protected:
    HRESULT Member(const std::wstring& m, WORD, const Args& args, VARIANT* result) override {
        if (m == L"COUNT") {
            SetInt(result, static_cast<int>(slide_->shapes.size()));
        } else if (m == L"ITEM") {
            PptShape* s = nullptr;
            // A text selects by name, anything else by number from 1, so Item("Title 1") and
            // Item(1) give the same shape on a title slide.
            if (args.IsText(0)) {
                s = slide_->Shape(args.Text(0));
            } else {
                const int n = args.Int(0);
                s = n >= 1 && static_cast<size_t>(n) <= slide_->shapes.size() ? slide_->shapes[n - 1] : nullptr;
            }
            if (s == nullptr) {
                return kFail;  // "The item with the specified name wasn't found"
            }
            SetObject(result, Ref(s));
        } else {
            return DISP_E_MEMBERNOTFOUND;
        }
        return S_OK;
    }

  private:
    PptSlide* slide_;
};

inline HRESULT PptSlide::Member(const std::wstring& m, WORD, const Args&, VARIANT* result) {
    if (m != L"SHAPES") {
        return DISP_E_MEMBERNOTFOUND;
    }
    SetObject(result, new PptShapes(this));
    return S_OK;
}

class PptApp;

// Owns its slides and points back to the application without a reference, as the application's
// list already holds the presentation.
class PptPres : public Object {
  public:
    PptPres(PptApp* app, const std::wstring& presName) : Object(L"Presentation"), name(presName), app_(app) {}
    ~PptPres() override {
        for (PptSlide* s : slides) {
            s->Release();
        }
    }
    std::wstring name;
    std::vector<PptSlide*> slides;
    int saves = 0;
    std::wstring savedAs;
    bool closed = false;

  protected:
    HRESULT Member(const std::wstring& m, WORD, const Args& args, VARIANT* result) override;

  private:
    PptApp* app_;
};

class PptSlides : public Object {
  public:
    explicit PptSlides(PptPres* pres) : Object(L"Slides"), pres_(Ref(pres)) {}
    ~PptSlides() override { pres_->Release(); }

  protected:
    HRESULT Member(const std::wstring& m, WORD, const Args& args, VARIANT* result) override {
        std::vector<PptSlide*>& slides = pres_->slides;
        // Read before the member is known; for Count, which has no argument, it is simply 0 and
        // unused.
        const int n = args.Int(0);
        if (m == L"COUNT") {
            SetInt(result, static_cast<int>(slides.size()));
        } else if (m == L"ADD") {
            // Add allows one position more than Item, since it may append: with 2 slides, 1 to 3
            // are valid.
            if (n < 1 || static_cast<size_t>(n) > slides.size() + 1) {
                return kFail;  // "Index out of bounds"
            }
            PptSlide* slide = new PptSlide(args.Int(1));
            // Inserting before element n - 1 makes the new slide number n and moves the later ones
            // up by one.
            slides.insert(slides.begin() + (n - 1), slide);
            SetObject(result, Ref(slide));
        } else if (m == L"ITEM") {
            if (n < 1 || static_cast<size_t>(n) > slides.size()) {
                return kFail;
            }
            SetObject(result, Ref(slides[n - 1]));
        } else {
            return DISP_E_MEMBERNOTFOUND;
        }
        return S_OK;
    }

  private:
    PptPres* pres_;
};

// Root of the PowerPoint model, built like WordApp: it owns the open presentations, and active is
// null or one of them.
class PptApp : public Object {
  public:
    PptApp() : Object(L"PptApp") {}
    ~PptApp() override {
        for (PptPres* p : presentations) {
            p->Release();
        }
    }
    std::vector<PptPres*> presentations;  // open presentations, one reference each
    PptPres* active = nullptr;
    std::wstring visible;
    int quits = 0;
    int added = 0;
    std::set<std::wstring> unopenable;

    // As in WordApp, active is moved to the last remaining presentation before the reference is
    // given back, since the release may free the object.
    void Remove(PptPres* pres) {
        auto it = std::find(presentations.begin(), presentations.end(), pres);
        if (it != presentations.end()) {
            presentations.erase(it);
            if (active == pres) {
                active = presentations.empty() ? nullptr : presentations.back();
            }
            pres->Release();
        }
    }

  protected:
    HRESULT Member(const std::wstring& m, WORD kind, const Args& args, VARIANT* result) override;
};

class PptPresentations : public Object {
  public:
    explicit PptPresentations(PptApp* app) : Object(L"Presentations"), app_(Ref(app)) {}
    ~PptPresentations() override { app_->Release(); }

  protected:
    HRESULT Member(const std::wstring& m, WORD, const Args& args, VARIANT* result) override {
        if (m == L"COUNT") {
            SetInt(result, static_cast<int>(app_->presentations.size()));
            return S_OK;
        }
        if (m != L"ADD" && m != L"OPEN") {
            return DISP_E_MEMBERNOTFOUND;
        }
        PptPres* pres = nullptr;
        if (m == L"OPEN") {
            if (app_->unopenable.count(args.Text(0)) != 0) {
                return kFail;
            }
            pres = new PptPres(app_, args.Text(0));
            pres->slides.push_back(new PptSlide(1));  // an opened file has its title slide
        } else {
            // An added presentation starts without slides, unlike an opened one, so the first
            // slide has to be added at position 1.
            pres = new PptPres(app_, L"Presentation" + std::to_wstring(++app_->added));
        }
        app_->presentations.push_back(pres);
        app_->active = pres;
        SetObject(result, Ref(pres));
        return S_OK;
    }

  private:
    PptApp* app_;
};

inline HRESULT PptApp::Member(const std::wstring& m, WORD kind, const Args& args, VARIANT* result) {
    if (m == L"PRESENTATIONS") {
        SetObject(result, new PptPresentations(this));
    } else if (m == L"ACTIVEPRESENTATION") {
        if (active == nullptr) {
            return kFail;  // "No active presentation"
        }
        SetObject(result, Ref(active));
    } else if (m == L"VISIBLE" && IsPut(kind)) {
        visible = args.Text(0);
    } else if (m == L"QUIT") {
        // Closes the presentations by dropping them from the list; the application object itself
        // stays readable for the test.
        ++quits;
        while (!presentations.empty()) {
            Remove(presentations.back());
        }
    } else {
        return DISP_E_MEMBERNOTFOUND;
    }
    return S_OK;
}

inline HRESULT PptPres::Member(const std::wstring& m, WORD, const Args& args, VARIANT* result) {
    if (closed) {
        return kFail;
    }
    if (m == L"SLIDES") {
        SetObject(result, new PptSlides(this));
    } else if (m == L"EXPORTASFIXEDFORMAT") {
        // nothing to render; the recorded call shows what was asked
    } else if (m == L"SAVEAS") {
        savedAs = args.Text(0);
    } else if (m == L"SAVE") {
        ++saves;
    } else if (m == L"CLOSE") {
        // Set before Remove, which may free this object. From here on a caller that kept the
        // presentation gets failures for its members.
        closed = true;
        app_->Remove(this);
    } else {
        return DISP_E_MEMBERNOTFOUND;
    }
    return S_OK;
}

// --- Publisher

// A shape of a page: a text frame (code 0), an AutoShape (its shape code) or a picture (its file).
class PubShape : public Object, public TextOwner {
  public:
    PubShape(int shapeCode, const std::wstring& file) : Object(L"PubShape"), code(shapeCode), picture(file) {}
    // Pictures carry -1, which keeps them apart from text frames at 0.
    int code;
    std::wstring picture;
    std::vector<int> box;  // left, top and, when given, width and height

  protected:
    HRESULT Member(const std::wstring& m, WORD, const Args&, VARIANT* result) override {
        if (m != L"TEXTFRAME") {
            return DISP_E_MEMBERNOTFOUND;
        }
        SetObject(result, new TextPart(this, this, L"PubTextFrame", L"PubTextRange"));
        return S_OK;
    }
};

class PubPage : public Object {
  public:
    PubPage() : Object(L"PubPage") {}
    ~PubPage() override {
        for (PubShape* s : shapes) {
            s->Release();
        }
    }
    std::vector<PubShape*> shapes;

  protected:
    HRESULT Member(const std::wstring& m, WORD, const Args&, VARIANT* result) override;
};

class PubShapes : public Object {
  public:
    explicit PubShapes(PubPage* page) : Object(L"PubShapes"), page_(Ref(page)) {}
    ~PubShapes() override { page_->Release(); }

  protected:
    HRESULT Member(const std::wstring& m, WORD, const Args& args, VARIANT* result) override {
        PubShape* shape = nullptr;
        if (m == L"ADDTEXTFRAME") {  // Orientation omitted here: Left, Top, Width, Height
            shape = new PubShape(0, L"");
            shape->box = {args.Int(0), args.Int(1), args.Int(2), args.Int(3)};
        } else if (m == L"ADDSHAPE") {  // Type, Left, Top, Width, Height
            shape = new PubShape(args.Int(0), L"");
            shape->box = {args.Int(1), args.Int(2), args.Int(3), args.Int(4)};
        } else if (m == L"ADDPICTURE") {  // FileName, LinkToFile, SaveWithDocument, Left, Top
            shape = new PubShape(-1, args.Text(0));
            shape->box = {args.Int(3), args.Int(4)};
        } else {
            return DISP_E_MEMBERNOTFOUND;
        }
        // The page keeps the shape's first reference and the caller gets its own, so the shape
        // stays on the page after the caller has let go.
        page_->shapes.push_back(shape);
        SetObject(result, Ref(shape));
        return S_OK;
    }

  private:
    PubPage* page_;
};

inline HRESULT PubPage::Member(const std::wstring& m, WORD, const Args&, VARIANT* result) {
    if (m != L"SHAPES") {
        return DISP_E_MEMBERNOTFOUND;
    }
    SetObject(result, new PubShapes(this));
    return S_OK;
}

class PubApp;

class PubDoc : public Object {
  public:
    PubDoc(PubApp* app, const std::wstring& docName) : Object(L"PubDocument"), name(docName), app_(app) {
        // A publication starts with one page, whether added or opened, so Pages.Item(1) works at
        // once.
        pages.push_back(new PubPage());
    }
    ~PubDoc() override {
        for (PubPage* p : pages) {
            p->Release();
        }
    }
    std::wstring name;
    std::vector<PubPage*> pages;
    int saves = 0;
    std::wstring savedAs;
    bool closed = false;
    std::wstring closedWith;

  protected:
    HRESULT Member(const std::wstring& m, WORD, const Args& args, VARIANT* result) override;

  private:
    PubApp* app_;
};

class PubPages : public Object {
  public:
    explicit PubPages(PubDoc* doc) : Object(L"PubPages"), doc_(Ref(doc)) {}
    ~PubPages() override { doc_->Release(); }

  protected:
    HRESULT Member(const std::wstring& m, WORD, const Args& args, VARIANT* result) override {
        std::vector<PubPage*>& pages = doc_->pages;
        if (m == L"COUNT") {
            SetInt(result, static_cast<int>(pages.size()));
        } else if (m == L"ADD") {
            // Appended at the end whatever arguments came with the call; those can be seen in the
            // recorded call.
            pages.push_back(new PubPage());
            SetObject(result, Ref(pages.back()));
        } else if (m == L"ITEM") {
            const int n = args.Int(0);
            if (n < 1 || static_cast<size_t>(n) > pages.size()) {
                return kFail;
            }
            SetObject(result, Ref(pages[n - 1]));
        } else {
            return DISP_E_MEMBERNOTFOUND;
        }
        return S_OK;
    }

  private:
    PubDoc* doc_;
};

// Root of the Publisher model, with the ownership rules of WordApp. It has no list of refused
// names, so a test that wants Open to fail names "PubDocuments.OPEN" in failMembers.
class PubApp : public Object {
  public:
    PubApp() : Object(L"PubApp") {}
    ~PubApp() override {
        for (PubDoc* d : docs) {
            d->Release();
        }
    }
    std::vector<PubDoc*> docs;  // open publications, one reference each
    PubDoc* active = nullptr;
    std::wstring visible;
    int quits = 0;
    int added = 0;

    void Remove(PubDoc* doc) {
        auto it = std::find(docs.begin(), docs.end(), doc);
        if (it != docs.end()) {
            docs.erase(it);
            if (active == doc) {
                // Falls back to the last remaining publication, or to none, before the reference
                // is released below.
                active = docs.empty() ? nullptr : docs.back();
            }
            doc->Release();
        }
    }

  protected:
    HRESULT Member(const std::wstring& m, WORD kind, const Args& args, VARIANT* result) override;
};

class PubDocs : public Object {
  public:
    explicit PubDocs(PubApp* app) : Object(L"PubDocuments"), app_(Ref(app)) {}
    ~PubDocs() override { app_->Release(); }

  protected:
    HRESULT Member(const std::wstring& m, WORD, const Args& args, VARIANT* result) override {
        if (m == L"COUNT") {
            SetInt(result, static_cast<int>(app_->docs.size()));
            return S_OK;
        }
        if (m != L"ADD" && m != L"OPEN") {
            return DISP_E_MEMBERNOTFOUND;
        }
        // Just one side of the choice is evaluated, so opening a file does not use up a
        // publication number.
        PubDoc* doc = new PubDoc(app_, m == L"OPEN" ? args.Text(0) : L"Publication" + std::to_wstring(++app_->added));
        app_->docs.push_back(doc);
        app_->active = doc;
        SetObject(result, Ref(doc));
        return S_OK;
    }

  private:
    PubApp* app_;
};

inline HRESULT PubApp::Member(const std::wstring& m, WORD kind, const Args& args, VARIANT* result) {
    if (m == L"DOCUMENTS") {
        SetObject(result, new PubDocs(this));
    } else if (m == L"ACTIVEDOCUMENT") {
        if (active == nullptr) {
            return kFail;
        }
        SetObject(result, Ref(active));
    } else if (m == L"VISIBLE" && IsPut(kind)) {
        visible = args.Text(0);
    } else if (m == L"QUIT") {
        ++quits;
        while (!docs.empty()) {
            Remove(docs.back());
        }
    } else {
        return DISP_E_MEMBERNOTFOUND;
    }
    return S_OK;
}

inline HRESULT PubDoc::Member(const std::wstring& m, WORD, const Args& args, VARIANT* result) {
    if (closed) {
        return kFail;
    }
    if (m == L"PAGES") {
        SetObject(result, new PubPages(this));
    } else if (m == L"EXPORTASFIXEDFORMAT") {
        // nothing to render; the recorded call shows what was asked
    } else if (m == L"SAVEAS") {
        savedAs = args.Text(0);
    } else if (m == L"SAVE") {
        ++saves;
    } else if (m == L"CLOSE") {
        // The argument and the closed mark are stored first, as Remove may free the publication.
        closedWith = args.Text(0);
        closed = true;
        app_->Remove(this);
    } else {
        return DISP_E_MEMBERNOTFOUND;
    }
    return S_OK;
}

// --- Outlook
//
// One mail store serves every "Outlook.Application" instance, as Outlook's single running server does: default
// folders by number with their items, and the mails sent. Items keep their members by upper-case name; dates are
// held as DATE values and answered as VT_DATE, as Outlook does.

class OlItem;

struct OlFolderData {
    std::wstring name;
    std::wstring entryId;
    std::vector<OlItem*> items;  // one reference each
    bool noItems = false;        // Items answers with a failure
};

struct OlValue {
    // Says which field holds the value; the other two keep their defaults. OlItems relies on that
    // when sorting: text values all have date 0, so the comparison falls through to the text.
    enum class Kind { kText, kDate, kInt } kind = Kind::kText;
    std::wstring text;
    double date = 0;
    int number = 0;
};

struct OutlookStore {
    // Keyed by Outlook's default folder number, for example 6 for the Inbox. Indexing with []
    // creates a missing folder, so code that tests for one must use count.
    std::map<int, OlFolderData> folders;
    std::vector<OlItem*> sent;  // one reference each
    // One counter for the whole store, so entry ids "EID1", "EID2" are unique across folders.
    int nextId = 0;
    bool refuseNamespace = false;
    // Lets a test check that the product released its application object; it should be back at its
    // earlier value after the work.
    int liveApps = 0;  // application objects not yet released
    int includeRecurrencePuts = 0;
    std::wstring lastSort;  // "[ReceivedTime] desc" of the latest Sort
};

inline OutlookStore& TheOutlook() {
    static OutlookStore store;
    return store;
}

// "YYYY-MM-DD", optionally followed by "T" or a space and "HH:MM" or "HH:MM:SS", as a DATE.
inline bool ParseOlDate(const std::wstring& text, double& out) {
    SYSTEMTIME st{};
    unsigned y = 0, mo = 0, d = 0, h = 0, mi = 0, s = 0;
    wchar_t sep = 0;
    // The number of fields read shows the form: 3 for a bare date, 6 with hours and minutes, 7
    // with seconds. 4 or 5 means the time broke off and is refused; when seconds are absent they
    // stay 0.
    const int n = swscanf(text.c_str(), L"%4u-%2u-%2u%lc%2u:%2u:%2u", &y, &mo, &d, &sep, &h, &mi, &s);
    if (n != 3 && n < 6) {
        return false;
    }
    if (n >= 4 && sep != L'T' && sep != L' ') {
        return false;
    }
    st.wYear = static_cast<WORD>(y);
    st.wMonth = static_cast<WORD>(mo);
    st.wDay = static_cast<WORD>(d);
    st.wHour = static_cast<WORD>(h);
    st.wMinute = static_cast<WORD>(mi);
    st.wSecond = static_cast<WORD>(s);
    return SystemTimeToVariantTime(&st, &out) != FALSE;
}

// A recipient, attachment or address entry: only its name.
class OlEntry : public Object {
  public:
    OlEntry(const wchar_t* cls, const std::wstring& entryName) : Object(cls), name(entryName) {}
    std::wstring name;

  protected:
    HRESULT Member(const std::wstring& m, WORD, const Args&, VARIANT* result) override {
        if (m != L"NAME") {
            return DISP_E_MEMBERNOTFOUND;
        }
        SetText(result, name);
        return S_OK;
    }
};

// Holds two sorts of state: members with behaviour of their own (recipients, attachments, sending,
// deleting) in fields, and everything else in props by name. Tests fill and read it through the
// helpers below, which bypass Invoke and so leave no recorded calls.
class OlItem : public Object {
  public:
    OlItem(const wchar_t* cls, int homeFolder) : Object(cls), itemClass(cls), home(homeFolder) {}
    std::wstring itemClass;  // "MailItem", "ContactItem" ...: Outlook's Class number follows from it
    // Keys are upper case, since Member looks them up by the interned name; a test that sets
    // "Subject" instead of "SUBJECT" would not be seen by the product.
    std::map<std::wstring, OlValue> props;
    std::vector<std::wstring> recipients;
    int resolves = 0;
    std::vector<std::wstring> attachments;
    bool hasSender = false;  // a Sender address entry
    std::wstring senderEntryName;
    std::wstring organizer;  // Outlook answers Organizer as a text
    int home;                // the default folder a save puts the item in (0: none)
    int saves = 0;
    bool sent = false;
    bool deleted = false;

    // Returns the item itself, with no reference added, so that several settings can be chained.
    // An existing value is replaced together with its kind.
    OlItem* Set(const std::wstring& name, const std::wstring& text) {
        props[name] = OlValue{OlValue::Kind::kText, text, 0, 0};
        return this;
    }
    // Takes the form ParseOlDate reads; a text in another form leaves the date at 0.
    OlItem* SetDate(const std::wstring& name, const std::wstring& text) {
        OlValue v;
        v.kind = OlValue::Kind::kDate;
        ParseOlDate(text, v.date);
        props[name] = v;
        return this;
    }
    // Empty both for a missing property and for one held as a date or number; Has tells whether it
    // exists.
    std::wstring Text(const std::wstring& name) const {
        auto it = props.find(name);
        return it == props.end() ? L"" : it->second.text;
    }
    bool Has(const std::wstring& name) const { return props.count(name) != 0; }
    double Date(const std::wstring& name) const {
        auto it = props.find(name);
        return it == props.end() ? 0 : it->second.date;
    }
    int Number(const std::wstring& name) const {
        auto it = props.find(name);
        return it == props.end() ? 0 : it->second.number;
    }

  protected:
    HRESULT Member(const std::wstring& m, WORD kind, const Args& args, VARIANT* result) override;
};

// Recipients or Attachments of one item.
class OlList : public Object {
  public:
    OlList(OlItem* item, bool attachments)
        : Object(attachments ? L"Attachments" : L"Recipients"), item_(Ref(item)), attachments_(attachments) {}
    ~OlList() override { item_->Release(); }

  protected:
    HRESULT Member(const std::wstring& m, WORD, const Args& args, VARIANT* result) override {
        if (m == L"ADD") {
            const std::wstring text = args.Text(0);
            if (attachments_) {
                // Looks at the real disk, so a test has to create the file it wants attached. A
                // refused path is not added to the list.
                if (GetFileAttributesW(text.c_str()) == INVALID_FILE_ATTRIBUTES) {
                    return kFail;  // Outlook cannot find the file
                }
                item_->attachments.push_back(text);
            } else {
                item_->recipients.push_back(text);
            }
            SetObject(result, new OlEntry(attachments_ ? L"Attachment" : L"Recipient", text));
            return S_OK;
        }
        if (m == L"RESOLVEALL" && !attachments_) {
            ++item_->resolves;
            SetBool(result, true);
            return S_OK;
        }
        return DISP_E_MEMBERNOTFOUND;
    }

  private:
    OlItem* item_;
    bool attachments_;
};

inline void OlRemoveFrom(std::vector<OlItem*>& items, OlItem* item) {
    auto it = std::find(items.begin(), items.end(), item);
    if (it != items.end()) {
        // Erased before the release, as that may free the item and leave a dangling pointer in the
        // list.
        items.erase(it);
        item->Release();
    }
}

// Members with behaviour are handled first; any other name is taken as a property, stored on put
// and looked up on get. An item therefore does not answer DISP_E_MEMBERNOTFOUND: a property that
// was not set reads as an empty text, so a misspelt name has to be caught through the recorded
// calls.
inline HRESULT OlItem::Member(const std::wstring& m, WORD kind, const Args& args, VARIANT* result) {
    OutlookStore& store = TheOutlook();
    if (deleted) {
        return kFail;  // the object of a deleted item
    }
    if (m == L"RECIPIENTS") {
        SetObject(result, new OlList(this, false));
    } else if (m == L"ATTACHMENTS") {
        SetObject(result, new OlList(this, true));
    } else if (m == L"SENDER") {
        // Without a sender the answer is an object variant holding null, not a failure, and the
        // product has to check for it.
        SetObject(result, hasSender ? new OlEntry(L"AddressEntry", senderEntryName) : nullptr);
    } else if (m == L"ORGANIZER") {
        SetText(result, organizer);
    } else if (m == L"CLASS" && !IsPut(kind)) {
        static const std::map<std::wstring, int> kClassNumbers = {
            {L"AppointmentItem", 26}, {L"ContactItem", 40}, {L"MailItem", 43}, {L"TaskItem", 48}};
        auto it = kClassNumbers.find(itemClass);
        SetInt(result, it == kClassNumbers.end() ? 0 : it->second);
    } else if (m == L"SAVE") {
        // The id is given at the first save and kept afterwards, so an unsaved item has none and
        // later saves do not change it.
        if (Text(L"ENTRYID").empty()) {
            Set(L"ENTRYID", L"EID" + std::to_wstring(++store.nextId));
        }
        if (home != 0) {
            auto& items = store.folders[home].items;
            // Saving again must not list the item twice or take a second reference.
            if (std::find(items.begin(), items.end(), this) == items.end()) {
                items.push_back(Ref(this));
            }
        }
        ++saves;
    } else if (m == L"SEND") {
        sent = true;
        // The sent list gets a reference of its own, so the mail can be inspected after the
        // product has released it. Folder lists are not changed by sending.
        store.sent.push_back(Ref(this));
    } else if (m == L"DELETE") {
        deleted = true;
        // Every folder is searched, whatever home says. The caller's own reference keeps the
        // object valid, and from now on it answers with a failure.
        for (auto& [number, folder] : store.folders) {
            OlRemoveFrom(folder.items, this);
        }
    } else if (IsPut(kind)) {
        OlValue v;
        // These three are read from text in the form ParseOlDate accepts and are refused
        // otherwise, leaving the earlier value in place.
        if (m == L"START" || m == L"END" || m == L"DUEDATE") {
            v.kind = OlValue::Kind::kDate;
            if (!ParseOlDate(args.Text(0), v.date)) {
                return kFail;  // Outlook cannot read the date
            }
        } else if (m == L"MEETINGSTATUS") {
            v.kind = OlValue::Kind::kInt;
            v.number = args.Int(0);
            // The raw type is checked because Int would also convert a text such as "1". The
            // return comes before the assignment to props, so a wrong type stores nothing.
            if (!args.list.empty() && args.list[0]->vt != VT_I4) {
                return DISP_E_TYPEMISMATCH;
            }
        } else {
            v.text = args.Text(0);
        }
        props[m] = v;
    } else {
        auto it = props.find(m);
        if (it == props.end()) {
            SetText(result, L"");
        } else if (it->second.kind == OlValue::Kind::kDate) {
            // Written by hand, without a helper, so the null check for callers that want no result
            // has to stand here.
            if (result != nullptr) {
                result->vt = VT_DATE;
                result->date = it->second.date;
            }
        } else if (it->second.kind == OlValue::Kind::kInt) {
            SetInt(result, it->second.number);
        } else {
            SetText(result, it->second.text);
        }
    }
    return S_OK;
}

// A snapshot of a folder's list, taken when Items is read, with a reference on each entry. Later
// saves and deletes do not change it. Each read of Items makes a new one in store order, so a sort
// has effect only for a caller that keeps this object and goes on using it.
class OlItems : public Object {
  public:
    explicit OlItems(const std::vector<OlItem*>& items) : Object(L"Items"), items_(items) {
        for (OlItem* i : items_) {
            i->AddRef();
        }
    }
    ~OlItems() override {
        for (OlItem* i : items_) {
            i->Release();
        }
    }

  protected:
    HRESULT Member(const std::wstring& m, WORD kind, const Args& args, VARIANT* result) override {
        if (m == L"COUNT") {
            SetInt(result, static_cast<int>(items_.size()));
        } else if (m == L"ITEM") {
            const int at = args.Int(0);
            if (at < 1 || at > static_cast<int>(items_.size())) {
                // An out-of-range index has its own error code here, not the general exception
                // code of the other collections.
                return DISP_E_BADINDEX;
            }
            SetObject(result, Ref(items_[at - 1]));
        } else if (m == L"SORT") {
            std::wstring key = Upper(args.Text(0));
            // Turns "[ReceivedTime]" into "RECEIVEDTIME", the form of the property keys; lastSort
            // below keeps the text as it was passed.
            key.erase(std::remove(key.begin(), key.end(), L'['), key.end());
            key.erase(std::remove(key.begin(), key.end(), L']'), key.end());
            const bool descending = args.Int(1) != 0;
            TheOutlook().lastSort = args.Text(0) + (descending ? L" desc" : L" asc");
            std::stable_sort(items_.begin(), items_.end(), [&](OlItem* a, OlItem* b) {
                // Dates decide, and equal dates are settled by text. For text properties both
                // dates are 0, so the text alone counts. A missing property has date 0 and an
                // empty text and so comes first in ascending order.
                const bool less =
                    a->Date(key) != b->Date(key) ? a->Date(key) < b->Date(key) : a->Text(key) < b->Text(key);
                const bool more =
                    a->Date(key) != b->Date(key) ? a->Date(key) > b->Date(key) : a->Text(key) > b->Text(key);
                // The reversed comparison, not a negation, so equal items answer false both ways
                // and keep their order.
                return descending ? more : less;
            });
        } else if (m == L"INCLUDERECURRENCES" && IsPut(kind)) {
            // Just counted: the model does not expand recurring items.
            ++TheOutlook().includeRecurrencePuts;
        } else {
            return DISP_E_MEMBERNOTFOUND;
        }
        return S_OK;
    }

  private:
    std::vector<OlItem*> items_;
};

// Keeps the folder's number and looks it up in the store on each call, so it shows the current
// items and settings even if they changed after it was handed out.
class OlFolder : public Object {
  public:
    explicit OlFolder(int number) : Object(L"Folder"), number_(number) {}

  protected:
    HRESULT Member(const std::wstring& m, WORD, const Args&, VARIANT* result) override {
        OlFolderData& data = TheOutlook().folders[number_];
        if (m == L"NAME") {
            SetText(result, data.name);
        } else if (m == L"ENTRYID") {
            SetText(result, data.entryId);
        } else if (m == L"ITEMS") {
            if (data.noItems) {
                return kFail;
            }
            SetObject(result, new OlItems(data.items));
        } else {
            return DISP_E_MEMBERNOTFOUND;
        }
        return S_OK;
    }

  private:
    int number_;
};

class OlNamespace : public Object {
  public:
    OlNamespace() : Object(L"Namespace") {}

  protected:
    HRESULT Member(const std::wstring& m, WORD, const Args& args, VARIANT* result) override {
        OutlookStore& store = TheOutlook();
        if (m == L"GETDEFAULTFOLDER") {
            // count does not create the folder, whereas [] would, and the failure for an absent
            // one could not happen.
            if (store.folders.count(args.Int(0)) == 0) {
                return kFail;  // the store has no such folder
            }
            SetObject(result, new OlFolder(args.Int(0)));
            return S_OK;
        }
        if (m == L"GETITEMFROMID") {
            const std::wstring id = args.Text(0);
            for (auto& [number, folder] : store.folders) {
                for (OlItem* item : folder.items) {
                    // Items without an id read as an empty text, so an empty argument would match
                    // the first of them; it is ruled out here.
                    if (!id.empty() && item->Text(L"ENTRYID") == id) {
                        SetObject(result, Ref(item));
                        return S_OK;
                    }
                }
            }
            return kFail;  // Outlook: the id names no item
        }
        return DISP_E_MEMBERNOTFOUND;
    }
};

class OlApp : public Object {
  public:
    OlApp() : Object(L"OutlookApp") { ++TheOutlook().liveApps; }
    ~OlApp() override { --TheOutlook().liveApps; }

  protected:
    HRESULT Member(const std::wstring& m, WORD, const Args& args, VARIANT* result) override {
        if (m == L"GETNAMESPACE") {
            if (TheOutlook().refuseNamespace || args.Text(0) != L"MAPI") {
                return kFail;
            }
            SetObject(result, new OlNamespace());
            return S_OK;
        }
        if (m == L"CREATEITEM") {
            // The two tables run in parallel, indexed by the item type: type 1 is an
            // AppointmentItem whose home is folder 9, the Calendar. A new type needs an entry in
            // both and a wider check below.
            static const wchar_t* const kClasses[] = {L"MailItem", L"AppointmentItem", L"ContactItem", L"TaskItem"};
            static const int kHomes[] = {16, 9, 10, 13};
            const int type = args.Int(0);
            if (type < 0 || type > 3) {
                return kFail;
            }
            // The item belongs to the caller alone and is in no folder until Save puts it into its
            // home.
            SetObject(result, new OlItem(kClasses[type], kHomes[type]));
            return S_OK;
        }
        return DISP_E_MEMBERNOTFOUND;
    }
};

// Empties the store and lays out the usual default folders, each empty.
inline void ResetOutlook() {
    // The lists hold plain pointers with one reference each, so these must be released before the
    // store is overwritten. The id counter restarts as well: the next item is "EID1" again.
    OutlookStore& store = TheOutlook();
    for (auto& [number, folder] : store.folders) {
        for (OlItem* item : folder.items) {
            item->Release();
        }
    }
    for (OlItem* item : store.sent) {
        item->Release();
    }
    // Application objects that are still alive will lower the counter when they go, so it has to
    // survive the reset or it would fall below zero.
    const int live = store.liveApps;
    store = OutlookStore{};
    store.liveApps = live;
    const std::pair<int, const wchar_t*> kFolders[] = {{3, L"Deleted Items"}, {4, L"Outbox"},   {5, L"Sent Items"},
                                                       {6, L"Inbox"},         {9, L"Calendar"}, {10, L"Contacts"},
                                                       {13, L"Tasks"},        {16, L"Drafts"}};
    for (const auto& [number, name] : kFolders) {
        store.folders[number].name = name;
        store.folders[number].entryId = L"FOLDER" + std::to_wstring(number);
    }
}

// A saved item of the class in a default folder, with a fresh entry id; the store keeps the reference.
inline OlItem* AddOlItem(int folder, const wchar_t* cls) {
    OutlookStore& store = TheOutlook();
    // The first reference goes to the folder's list, so the returned pointer is borrowed: tests
    // use it for Set and SetDate and must not release it. With home set to the same folder, a
    // later Save finds the item there and does not add it again.
    OlItem* item = new OlItem(cls, folder);
    item->Set(L"ENTRYID", L"EID" + std::to_wstring(++store.nextId));
    store.folders[folder].items.push_back(item);
    return item;
}

// --- the factory the product is given

struct Apps {
    // Held so that a test can look at the model after the product has released its own reference.
    // Creating the same application again replaces it, and pointers a test saved from the earlier
    // one may then be gone.
    WordApp* word = nullptr;  // the latest instance, one reference held here
    ExcelApp* excel = nullptr;
    PptApp* ppt = nullptr;
    PubApp* pub = nullptr;
};

inline Apps& TheApps() {
    static Apps apps;
    return apps;
}

// Answers with one reference for the caller, null on failure. Word, Excel, PowerPoint and
// Publisher instances get a second reference that stays in Apps; Outlook needs none, as its state
// is in the store.
inline HRESULT Factory(const std::wstring& progId, IDispatch** out) {
    *out = nullptr;
    World& w = TheWorld();
    // Gives the same code as an unknown ProgID, so the product sees an application that is not
    // installed.
    if (w.refuseCreate) {
        return REGDB_E_CLASSNOTREG;
    }
    Apps& apps = TheApps();
    if (progId == L"Word.Application") {
        // Gives up just the reference held here; an earlier instance the product still uses lives
        // on until it is released there.
        if (apps.word != nullptr) {
            apps.word->Release();
        }
        apps.word = new WordApp();  // this reference stays with the test
        *out = Ref(apps.word);
    } else if (progId == L"Excel.Application") {
        if (apps.excel != nullptr) {
            apps.excel->Release();
        }
        apps.excel = new ExcelApp();
        *out = Ref(apps.excel);
    } else if (progId == L"PowerPoint.Application") {
        if (apps.ppt != nullptr) {
            apps.ppt->Release();
        }
        apps.ppt = new PptApp();
        *out = Ref(apps.ppt);
    } else if (progId == L"Publisher.Application") {
        if (apps.pub != nullptr) {
            apps.pub->Release();
        }
        apps.pub = new PubApp();
        *out = Ref(apps.pub);
    } else if (progId == L"Outlook.Application") {
        *out = new OlApp();  // the store outlives it; nothing is kept here
    } else {
        return REGDB_E_CLASSNOTREG;
    }
    // Reached only on success, so refused and unknown ProgIDs are not counted.
    ++w.created[progId];
    return S_OK;
}

// Recorded calls of one member (upper case), oldest first.
inline std::vector<Call> CallsOf(const std::wstring& member) {
    std::vector<Call> found;
    for (const Call& c : TheWorld().calls) {
        // Compares the member alone, so a test that uses two applications has to look at
        // Call::object to tell a document's SAVE from a workbook's. The entries are copies and do
        // not change when further calls are recorded.
        if (c.member == member) {
            found.push_back(c);
        }
    }
    return found;
}

}  // namespace fake
