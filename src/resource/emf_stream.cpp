/*
 * Adapts an engine stream to COM-style calls by forwarding them to the StreamIO functions, with a
 * reference count deciding when the stream closes. The stream's single position is shared by the
 * calls that read, write, seek or measure, so their order matters. CStreamIO_readAll ties them
 * together: Stat for the length, Seek to the start, then one Read.
 */
#include "resource/emf_stream.h"

#include <cstdlib>
#include <cstring>

#include "stream/stream_io.h"

// Zeroed memory makes the block an empty, terminated string at once; a request for 0 units still
// gets one.
char16_t* CoTaskMemAlloc16(uint32_t units) { return static_cast<char16_t*>(std::calloc(units ? units : 1, sizeof(char16_t))); }

void CoTaskMemFree(void* memory) { std::free(memory); }

CStreamIO* CStreamIO::create(StreamIO* stream) { return stream ? new CStreamIO(stream) : nullptr; }

CStreamIO::~CStreamIO() { StreamIO_Close(stream_); }

HRESULT CStreamIO::QueryInterface(const void*, void**) { return E_NOTIMPL; }

uint32_t CStreamIO::AddRef() { return uint32_t(++count_); }

uint32_t CStreamIO::Release() {
  // The count is copied because the member is gone after the delete.
  int left = --count_;
  if (left == 0) delete this;
  return uint32_t(left);
}

HRESULT CStreamIO::Read(void* buffer, uint32_t count, uint32_t* read) {
  // StreamIO_Read takes an int, so a count such as 0x80000000 is capped rather than turned
  // negative.
  int got = StreamIO_Read(stream_, buffer, int(count > 0x7FFFFFFFu ? 0x7FFFFFFFu : count));
  if (read) *read = uint32_t(got < 0 ? 0 : got);
  return S_OK;
}

HRESULT CStreamIO::Write(const void* buffer, uint32_t count, uint32_t* written) {
  int put = StreamIO_Write(stream_, buffer, int(count > 0x7FFFFFFFu ? 0x7FFFFFFFu : count));
  if (written) *written = uint32_t(put < 0 ? 0 : put);
  return S_OK;
}

HRESULT CStreamIO::Seek(int64_t move, uint32_t origin, uint64_t* position) {
  if (origin > 2) return E_FAIL;
  StreamIO_Seek(stream_, int32_t(uint32_t(uint64_t(move))), int(origin));
  if (position) *position = uint64_t(int64_t(StreamIO_Tell(stream_)));
  return S_OK;
}

HRESULT CStreamIO::SetSize(uint64_t) { return E_NOTIMPL; }

HRESULT CStreamIO::CopyTo(CStreamIO* target, uint64_t count, uint64_t* read, uint64_t* written) {
  uint64_t totalRead = 0, totalWritten = 0;
  uint8_t block[1024];
  while (totalRead < count) {
    // For a count of 2,500 the blocks are 1,024, 1,024 and 452 bytes.
    uint32_t want = uint32_t(count - totalRead < sizeof block ? count - totalRead : sizeof block);
    uint32_t got = 0, put = 0;
    Read(block, want, &got);
    totalRead += got;
    // Without a target the bytes are still read and counted, while the written total stays 0.
    if (target && got) target->Write(block, got, &put);
    totalWritten += put;
    if (got < want) break;
  }
  if (read) *read = totalRead;
  if (written) *written = totalWritten;
  return S_OK;
}

HRESULT CStreamIO::Commit(uint32_t) { return E_NOTIMPL; }
HRESULT CStreamIO::Revert() { return E_NOTIMPL; }
HRESULT CStreamIO::LockRegion(uint64_t, uint64_t, uint32_t) { return E_NOTIMPL; }
HRESULT CStreamIO::UnlockRegion(uint64_t, uint64_t, uint32_t) { return E_NOTIMPL; }

HRESULT CStreamIO::Stat(STATSTG* statstg, uint32_t flag) {
  std::memset(statstg, 0, sizeof *statstg);
  int was = StreamIO_Tell(stream_);
  StreamIO_Seek(stream_, 0, 2);
  int end = StreamIO_Tell(stream_);
  StreamIO_Seek(stream_, was, 0);
  // A negative end would widen to a huge size, which CStreamIO_readAll refuses as over its limit.
  statstg->cbSize = uint64_t(int64_t(end));
  statstg->type = STGTY_STREAM;
  if (!(flag & STATFLAG_NONAME)) statstg->pwcsName = CoTaskMemAlloc16(1);
  return S_OK;
}

HRESULT CStreamIO::Clone(CStreamIO**) { return E_NOTIMPL; }

bool CStreamIO_readAll(CStreamIO* adapter, uint32_t limit, std::basic_string<uint8_t>* out) {
  STATSTG st;
  if (!adapter || adapter->Stat(&st, STATFLAG_NONAME) != S_OK || st.cbSize > limit) return false;
  adapter->Seek(0, 0, nullptr);
  out->resize(size_t(st.cbSize));
  uint32_t read = 0;
  adapter->Read(out->data(), uint32_t(out->size()), &read);
  // Read answers S_OK even when short, so only the byte count shows failure; an empty stream
  // succeeds with 0 bytes.
  return read == out->size();
}
