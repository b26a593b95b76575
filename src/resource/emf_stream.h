// CStreamIO: the COM IStream adapter over an engine stream, through which metafiles are read
// (GdipImage_loadMetafile, Emf_getSize). The methods keep the IStream order and answers: the
// ones the engine does not need give E_NOTIMPL.
//
// Read stores the bytes read and answers S_OK even when fewer came; Seek maps origins 0, 1, 2
// to set, current and end (another origin gives E_FAIL), moves by the low 32 bits of the move
// and stores the new position sign-extended; CopyTo copies in blocks of 1,024 bytes through the
// target's Write until a short read or the count is used up; Stat gives the stream's length
// (the position is kept) and, unless STATFLAG_NONAME, an empty name the caller frees with
// CoTaskMemFree. The last Release closes the stream and deletes the adapter.
#pragma once
#include <cstdint>
#include <string>

struct StreamIO;

using HRESULT = int32_t;
constexpr HRESULT S_OK = 0;
constexpr HRESULT E_NOTIMPL = HRESULT(0x80004001u);
constexpr HRESULT E_FAIL = HRESULT(0x80004005u);
constexpr uint32_t STGTY_STREAM = 2;
constexpr uint32_t STATFLAG_NONAME = 1;

struct STATSTG {
  char16_t* pwcsName;
  uint32_t type;
  uint64_t cbSize;
  uint64_t mtime, ctime, atime;
  uint32_t grfMode, grfLocksSupported;
  uint8_t clsid[16];
  uint32_t grfStateBits, reserved;
};

char16_t* CoTaskMemAlloc16(uint32_t units);  // CoTaskMemAlloc for a name
void CoTaskMemFree(void* memory);

class CStreamIO {
public:
  // Takes over the stream (one reference, closed by the last Release); null for a null stream.
  static CStreamIO* create(StreamIO* stream);

  HRESULT QueryInterface(const void* iid, void** object);
  uint32_t AddRef();
  uint32_t Release();
  HRESULT Read(void* buffer, uint32_t count, uint32_t* read);
  HRESULT Write(const void* buffer, uint32_t count, uint32_t* written);
  HRESULT Seek(int64_t move, uint32_t origin, uint64_t* position);
  HRESULT SetSize(uint64_t size);
  HRESULT CopyTo(CStreamIO* target, uint64_t count, uint64_t* read, uint64_t* written);
  HRESULT Commit(uint32_t flags);
  HRESULT Revert();
  HRESULT LockRegion(uint64_t offset, uint64_t count, uint32_t type);
  HRESULT UnlockRegion(uint64_t offset, uint64_t count, uint32_t type);
  HRESULT Stat(STATSTG* statstg, uint32_t flag);
  HRESULT Clone(CStreamIO** copy);

private:
  explicit CStreamIO(StreamIO* stream) : stream_(stream) {}
  ~CStreamIO();
  int count_ = 1;
  StreamIO* stream_;
};

// The whole stream behind the adapter from its start, read through it (at most limit bytes;
// false when it is longer or cannot be read).
bool CStreamIO_readAll(CStreamIO* adapter, uint32_t limit, std::basic_string<uint8_t>* out);
