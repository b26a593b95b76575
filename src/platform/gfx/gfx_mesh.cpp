// Meshes and the text ".x" reader (gfx_mesh.h).
//
// Sections: the mesh object; tokens of the text form; the reader.
#include "platform/gfx/gfx_mesh.h"

#include <cctype>
#include <charconv>
#include <cmath>
#include <cstring>
#include <string_view>

// ---- the mesh object --------------------------------------------------------------------------

uint32_t GfxMesh_vertexSize(uint32_t fvf) {
  // Position is compulsory and an unknown bit refuses the whole format. The parts are packed in a
  // fixed order, 12 + 4 + 8 = 24 bytes at most, and the offsets in CloneMeshFVF and GfxMesh_loadX
  // rely on it.
  if (!(fvf & D3DFVF_XYZ) || (fvf & ~(D3DFVF_XYZ | D3DFVF_DIFFUSE | D3DFVF_TEX1))) return 0;
  return 12 + ((fvf & D3DFVF_DIFFUSE) ? 4 : 0) + ((fvf & D3DFVF_TEX1) ? 8 : 0);
}

// Both the loader and CloneMeshFVF build their meshes here, so these checks apply to each of them.
// The buffers are taken by value and moved in, not copied again.
GfxMesh* GfxMesh::make(uint32_t fvf, uint32_t options, uint32_t vertexCount, std::vector<uint8_t> vertices,
                       std::vector<uint16_t> indices) {
  uint32_t stride = GfxMesh_vertexSize(fvf);
  if (!stride || vertexCount > GFX_MESH_MAX_VERTICES || vertices.size() != size_t(stride) * vertexCount ||
      indices.size() % 3 != 0)
    return nullptr;
  // Keeps each triangle inside the vertex buffer at creation. Indices written later through a lock
  // are not checked again.
  for (uint16_t index : indices)
    if (index >= vertexCount) return nullptr;
  GfxMesh* mesh = new GfxMesh();
  mesh->fvf_ = fvf;
  mesh->options_ = options;
  mesh->stride_ = stride;
  mesh->vertexCount_ = vertexCount;
  mesh->vertices_ = std::move(vertices);
  mesh->indices_ = std::move(indices);
  return mesh;
}

// The flags are ignored. The pointer leads straight into the mesh's storage, which the methods
// here do not resize once make has filled it.
GfxResult GfxMesh::LockVertexBuffer(uint32_t, void** data) {
  if (!data) return D3DERR_INVALIDCALL;
  *data = vertices_.data();
  return D3D_OK;
}

// Locking makes no copy and keeps no count, so there is nothing to write back or release.
GfxResult GfxMesh::UnlockVertexBuffer() { return D3D_OK; }

GfxResult GfxMesh::LockIndexBuffer(uint32_t, void** data) {
  if (!data) return D3DERR_INVALIDCALL;
  *data = indices_.data();
  return D3D_OK;
}

GfxResult GfxMesh::UnlockIndexBuffer() { return D3D_OK; }

GfxResult GfxMesh::CloneMeshFVF(uint32_t options, uint32_t fvf, GfxDevice*, GfxMesh** out) {
  if (!out) return D3DERR_INVALIDCALL;
  *out = nullptr;
  uint32_t stride = GfxMesh_vertexSize(fvf);
  if (!stride) return D3DERR_INVALIDCALL;
  // Offsets of the colour and the coordinates in each format (0: absent).
  auto offsets = [](uint32_t format, uint32_t* colour, uint32_t* uv) {
    *colour = (format & D3DFVF_DIFFUSE) ? 12 : 0;
    *uv = (format & D3DFVF_TEX1) ? ((format & D3DFVF_DIFFUSE) ? 16 : 12) : 0;
  };
  uint32_t fromColour, fromUv, toColour, toUv;
  // 0 can stand for absent because bytes 0 to 11 always hold the position. Dropping the colour
  // from a full format moves the coordinates from offset 16 to 12.
  offsets(fvf_, &fromColour, &fromUv);
  offsets(fvf, &toColour, &toUv);
  // The zero fill supplies the coordinates of a source that has none.
  std::vector<uint8_t> vertices(size_t(stride) * vertexCount_, 0);
  for (uint32_t i = 0; i < vertexCount_; i++) {
    const uint8_t* from = vertices_.data() + size_t(i) * stride_;
    uint8_t* to = vertices.data() + size_t(i) * stride;
    std::memcpy(to, from, 12);
    if (toColour) {
      uint32_t white = 0xFFFFFFFF;
      std::memcpy(to + toColour, fromColour ? from + fromColour : reinterpret_cast<uint8_t*>(&white), 4);
    }
    if (toUv && fromUv) std::memcpy(to + toUv, from + fromUv, 8);
  }
  *out = make(fvf, options, vertexCount_, std::move(vertices), indices_);
  // The clone received its own copy of the indices, so later edits to either mesh leave the other
  // alone. A null from make is reported as lack of memory.
  return *out ? D3D_OK : E_GFX_OUTOFMEMORY;
}

// ---- tokens of the text form --------------------------------------------------------------------

namespace {

enum class Tok { Name, Number, Open, Close, Guid, String, End };

// The text is a view into the source buffer, which must outlive the tokens; number has meaning
// only for Tok::Number.
struct Token {
  Tok kind;
  std::string_view text;
  double number;
};

// Splits the body into tokens; the separators ',' and ';' and comments ("//" and "#" to the end
// of the line) are dropped. False, with a message, for a character the format has not.
bool tokenize(std::string_view s, std::vector<Token>* out, std::string* error) {
  size_t i = 0;
  auto isNameChar = [](char c) {
    return std::isalnum(static_cast<unsigned char>(c)) || c == '_' || c == '-' || c == '.';
  };
  while (i < s.size()) {
    char c = s[i];
    // Brackets are dropped along with the separators, so "1;2;3;;" is just three numbers. The
    // reader therefore relies on the counts in the file, not on punctuation, to know where a list
    // ends.
    if (c == ' ' || c == '\t' || c == '\r' || c == '\n' || c == ',' || c == ';' || c == '[' || c == ']') {
      i++;
    } else if (c == '#' || (c == '/' && i + 1 < s.size() && s[i + 1] == '/')) {
      while (i < s.size() && s[i] != '\n') i++;
    } else if (c == '{' || c == '}') {
      out->push_back({c == '{' ? Tok::Open : Tok::Close, s.substr(i, 1), 0});
      i++;
    } else if (c == '<' || c == '"') {
      // Text up to the next closing mark is taken as it is: there are no escapes, and it may span
      // lines.
      size_t end = s.find(c == '<' ? '>' : '"', i + 1);
      if (end == std::string_view::npos) {
        *error = c == '<' ? "an unclosed <guid>" : "an unclosed string";
        return false;
      }
      out->push_back({c == '<' ? Tok::Guid : Tok::String, s.substr(i + 1, end - i - 1), 0});
      i = end + 1;
    } else if (c == '.' && (i + 1 >= s.size() || !std::isdigit(static_cast<unsigned char>(s[i + 1])))) {
      i++;  // the "[...]" of an open template
    } else if (std::isdigit(static_cast<unsigned char>(c)) || c == '-' || c == '+' || c == '.') {
      // std::from_chars accepts a leading minus but not a plus, so the plus is stepped over first.
      size_t from = i + (c == '+');
      double value = 0;
      auto [end, ec] = std::from_chars(s.data() + from, s.data() + s.size(), value);
      // The finite test is needed because std::from_chars also reads forms such as "-inf".
      if (ec != std::errc() || !std::isfinite(value)) {
        *error = "a number that does not read";
        return false;
      }
      i = size_t(end - s.data());
      out->push_back({Tok::Number, s.substr(from, i - from), value});
    } else if (std::isalpha(static_cast<unsigned char>(c)) || c == '_') {
      size_t from = i;
      while (i < s.size() && isNameChar(s[i])) i++;
      out->push_back({Tok::Name, s.substr(from, i - from), 0});
    } else {
      *error = "an unexpected character";
      return false;
    }
  }
  // The End token is a sentinel: the reader's methods stop at it and do not step beyond, which is
  // why peek needs no bounds check.
  out->push_back({Tok::End, {}, 0});
  return true;
}

// ---- the reader ---------------------------------------------------------------------------------

constexpr int kMaxDepth = 64;

// A recursive-descent reader: each method moves at past what it consumed, or records a message and
// returns false, which callers pass straight up. All meshes append to the same arrays, and that is
// how a file's meshes are joined.
struct Reader {
  std::vector<Token> tokens;
  size_t at = 0;
  std::string error;
  std::vector<float> positions;  // x, y, z of every vertex read
  std::vector<float> uvs;        // u, v of every vertex (0 where its mesh has none)
  std::vector<uint16_t> indices;
  bool textured = false;

  const Token& peek() const { return tokens[at]; }
  bool fail(const std::string& message) {
    // The first message wins, since it comes from the place nearest the cause.
    if (error.empty()) error = message;
    return false;
  }
  bool expect(Tok kind, const char* what) {
    if (peek().kind != kind) return fail(std::string("expected ") + what);
    at++;
    return true;
  }
  // A whole number in [0, limit].
  bool count(uint32_t limit, uint32_t* out, const char* what) {
    const Token& t = peek();
    // The range is tested while the value is still a double, because converting one that does not
    // fit uint32_t is undefined. A count of 3.5 or -1 is refused.
    if (t.kind != Tok::Number || t.number < 0 || t.number != std::floor(t.number) || t.number > limit)
      return fail(std::string("a bad ") + what);
    *out = uint32_t(t.number);
    at++;
    return true;
  }
  bool number(float* out) {
    if (peek().kind != Tok::Number) return fail("expected a number");
    *out = float(tokens[at++].number);
    return true;
  }

  // Past the braces of a block whose '{' is the next token.
  bool skipBlock() {
    if (!expect(Tok::Open, "'{'")) return false;
    // The step in the loop header also runs for the last '}', leaving at just past the block. For
    // "{ a { b } }" the depth goes 1, 2, 1, 0.
    for (int depth = 1; depth > 0; at++) {
      Tok kind = peek().kind;
      if (kind == Tok::End) return fail("an unclosed '{'");
      depth += kind == Tok::Open ? 1 : kind == Tok::Close ? -1 : 0;
    }
    return true;
  }

  // The head of a data object: its type (already read), an optional name, '{' and an optional
  // class id.
  bool openObject() {
    if (peek().kind == Tok::Name) at++;
    if (!expect(Tok::Open, "'{' after an object's name")) return false;
    if (peek().kind == Tok::Guid) at++;
    return true;
  }

  // Members up to and past the object's '}': nested objects read (or skipped), references and
  // loose data skipped.
  bool children(int depth) {
    for (;;) {
      const Token& t = peek();
      if (t.kind == Tok::Close) {
        at++;
        return true;
      }
      if (t.kind == Tok::End) return fail("an unclosed object");
      // A name is taken as the type of a nested object, so a bare word with no block after it is
      // an error, whereas loose numbers and strings are passed over.
      if (t.kind == Tok::Name) {
        if (!object(depth + 1)) return false;
      } else if (t.kind == Tok::Open) {
        if (!skipBlock()) return false;
      } else {
        at++;
      }
    }
  }

  bool object(int depth) {
    // Top-level objects start at depth 0, so depth 64 is still read and 65 is refused.
    if (depth > kMaxDepth) return fail("objects nested too deeply");
    std::string_view type = tokens[at++].text;
    if (type == "Mesh") return openObject() && mesh(depth);
    if (type == "Frame") return openObject() && children(depth);
    // Any other type is skipped whole; a class id needs no handling, as it lies inside the braces.
    if (peek().kind == Tok::Name) at++;
    return skipBlock();
  }

  bool mesh(int depth) {
    // Corner indices in the file count from the mesh's own first vertex. This base shifts them:
    // after a mesh of 4 vertices, corner 2 of the next becomes 6.
    uint32_t first = uint32_t(positions.size() / 3), vertices = 0, faces = 0;
    if (!count(UINT32_MAX / 2, &vertices, "vertex count")) return false;
    // Summed in 64 bits, and tested before the loop below so that 3 * vertices cannot overflow.
    if (uint64_t(first) + vertices > uint64_t(GFX_MESH_MAX_VERTICES)) return fail("more than 65535 vertices");
    for (uint32_t i = 0; i < 3 * vertices; i++) {
      float v;
      if (!number(&v)) return false;
      positions.push_back(v);
    }
    // Keeps two coordinates for each vertex, in step with positions, so textureCoords can write in
    // place and untextured meshes keep zeros.
    uvs.resize(positions.size() / 3 * 2, 0.0f);
    if (!count(UINT32_MAX / 2, &faces, "face count")) return false;
    for (uint32_t f = 0; f < faces; f++) {
      uint32_t corners = 0;
      if (!count(UINT32_MAX / 2, &corners, "corner count")) return false;
      if (corners < 3) return fail("a face of fewer than three corners");
      uint32_t fan[2] = {0, 0};
      for (uint32_t c = 0; c < corners; c++) {
        uint32_t index = 0;
        if (!count(UINT32_MAX / 2, &index, "corner index")) return false;
        if (index >= vertices) return fail("a corner index past the mesh's vertices");
        // Fits 16 bits, because first + vertices is at most 65535 and index is below vertices.
        uint16_t global = uint16_t(first + index);
        if (c == 0) fan[0] = global;
        // fan holds the first corner and the previous one. A face 5, 6, 7, 8 gives (5, 6, 7) and
        // (5, 7, 8); the previous corner may move on only after the triangle is stored.
        if (c >= 2) indices.insert(indices.end(), {uint16_t(fan[0]), uint16_t(fan[1]), global});
        fan[1] = global;
      }
    }
    for (;;) {
      const Token& t = peek();
      if (t.kind == Tok::Close) {
        at++;
        return true;
      }
      if (t.kind == Tok::End) return fail("an unclosed Mesh");
      if (t.kind == Tok::Name && t.text == "MeshTextureCoords") {
        at++;
        if (!openObject() || !textureCoords(first, vertices)) return false;
      } else if (t.kind == Tok::Name) {
        if (!object(depth + 1)) return false;
      } else if (t.kind == Tok::Open) {
        if (!skipBlock()) return false;
      } else {
        return fail("unexpected data in a Mesh");
      }
    }
  }

  bool textureCoords(uint32_t first, uint32_t vertices) {
    uint32_t n = 0;
    if (!count(GFX_MESH_MAX_VERTICES, &n, "coordinate count")) return false;
    // Equality also keeps the writes below within the slots that mesh reserved for these vertices.
    if (n != vertices) return fail("texture coordinates not one a vertex");
    for (uint32_t i = 0; i < 2 * n; i++)
      if (!number(&uvs[size_t(first) * 2 + i])) return false;
    // One textured mesh is enough to give the whole joined mesh coordinates; vertices of the
    // others get 0, 0.
    textured = true;
    return children(0);
  }

  bool file() {
    for (;;) {
      const Token& t = peek();
      if (t.kind == Tok::End) return true;
      if (t.kind == Tok::Name && t.text == "template") {
        at++;
        if (!expect(Tok::Name, "a template name") || !skipBlock()) return false;
      } else if (t.kind == Tok::Name) {
        if (!object(0)) return false;
      } else if (t.kind == Tok::Open) {
        if (!skipBlock()) return false;
      } else {
        return fail("unexpected data at the top level");
      }
    }
  }
};

}  // namespace

GfxResult GfxMesh_loadX(const void* data, size_t size, uint32_t options, GfxMesh** out, std::string* error) {
  std::string ignored;
  // Gives the code below a place to write its messages even when the caller wants none.
  if (!error) error = &ignored;
  if (!out) return D3DERR_INVALIDCALL;
  *out = nullptr;
  // Null data becomes an empty view, which the length test then refuses.
  std::string_view s(static_cast<const char*>(data), data ? size : 0);
  if (s.size() < 16 || s.substr(0, 4) != "xof ") {
    *error = "not an .x file";
    return D3DXERR_INVALIDDATA;
  }
  // The header is four fields of four characters, as in "xof 0303txt 0032", and the length test
  // above guarantees that all of them are present.
  std::string_view version = s.substr(4, 4), format = s.substr(8, 4), floats = s.substr(12, 4);
  if (format == "bin " || format == "tzip" || format == "bzip") {
    *error = "binary and compressed .x files are not read";
    return D3DXERR_INVALIDDATA;
  }
  // The float size is checked but does not affect reading: numbers in text form are parsed as
  // doubles either way.
  if ((version != "0302" && version != "0303") || format != "txt " || (floats != "0032" && floats != "0064")) {
    *error = "an unknown .x header";
    return D3DXERR_INVALIDDATA;
  }
  Reader reader;
  if (!tokenize(s.substr(16), &reader.tokens, error)) return D3DXERR_INVALIDDATA;
  if (!reader.file()) {
    *error = reader.error;
    return D3DXERR_INVALIDDATA;
  }
  uint32_t vertices = uint32_t(reader.positions.size() / 3);
  // Reached by a well-formed file that has only templates, empty frames or skipped objects. It
  // also ensures that the element addresses taken below exist.
  if (vertices == 0) {
    *error = "no mesh";
    return D3DXERR_INVALIDDATA;
  }
  uint32_t fvf = D3DFVF_XYZ | (reader.textured ? D3DFVF_TEX1 : 0);
  uint32_t stride = GfxMesh_vertexSize(fvf);
  std::vector<uint8_t> bytes(size_t(stride) * vertices);
  for (uint32_t i = 0; i < vertices; i++) {
    std::memcpy(&bytes[size_t(i) * stride], &reader.positions[size_t(i) * 3], 12);
    // Coordinates follow the position directly at byte 12, since the loader never sets a colour;
    // the stride is then 20.
    if (reader.textured) std::memcpy(&bytes[size_t(i) * stride + 12], &reader.uvs[size_t(i) * 2], 8);
  }
  *out = GfxMesh::make(fvf, options, vertices, std::move(bytes), std::move(reader.indices));
  return *out ? D3D_OK : E_GFX_OUTOFMEMORY;
}

GfxResult D3DXLoadMeshFromXInMemory(const void* data, uint32_t size, uint32_t options, GfxDevice*, void** adjacency,
                                    void** materials, void** effectInstances, uint32_t* materialCount,
                                    GfxMesh** out) {
  // Cleared before loading, so these outputs are defined even when the load fails.
  for (void** p : {adjacency, materials, effectInstances})
    if (p) *p = nullptr;
  if (materialCount) *materialCount = 0;
  // No error string is passed, so a failure here reaches the caller only as a code.
  return GfxMesh_loadX(data, size, options, out, nullptr);
}
