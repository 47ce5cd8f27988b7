// The shipped library read as a file, the way the host's loader and editor
// see it: its header, its export table, its imports, its TLS callbacks and
// its resources.
#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <cstdint>
#include <cstring>
#include <fstream>
#include <iterator>
#include <optional>
#include <set>
#include <sstream>
#include <string>
#include <vector>

namespace {

// A PE image as bytes, with the few lookups the checks need. Any offset out
// of the file fails the test rather than reading past it.
class Image {
 public:
  // Reads the whole file into memory at once. A file that cannot be opened gives an empty vector
  // rather than an error, which ImageTest::SetUp then turns into a failure before a test body
  // runs.
  explicit Image(const std::string& path) {
    std::ifstream file(path, std::ios::binary);
    bytes_.assign(std::istreambuf_iterator<char>(file), {});
  }

  bool empty() const { return bytes_.empty(); }

  // Copies the value out with memcpy, since a field may sit at an offset not aligned for T. A read
  // that would cross the end of the file records a failure and gives zero, and zero is also what
  // ends the table walks below, so a truncated file stops them instead of letting them run on.
  template <class T>
  T Read(std::size_t offset) const {
    T value{};
    if (offset + sizeof value > bytes_.size()) {
      ADD_FAILURE() << "read past the file at " << offset;
      return value;
    }
    std::memcpy(&value, bytes_.data() + offset, sizeof value);
    return value;
  }

  // Collects bytes up to a zero byte or the end of the file, whichever comes first; unlike Read,
  // reaching the end adds no failure.
  std::string Text(std::size_t offset) const {
    std::string text;
    while (offset < bytes_.size() && bytes_[offset] != 0) text += static_cast<char>(bytes_[offset++]);
    return text;
  }

  // The DOS header keeps the file offset of the PE signature at 0x3C; every other header lookup
  // starts from it.
  std::size_t nt() const { return Read<std::uint32_t>(0x3C); }
  // The 20-byte file header follows the 4-byte signature, so its first field is at 4 and its last,
  // the characteristics, at 4 + 18 = 22.
  std::uint16_t machine() const { return Read<std::uint16_t>(nt() + 4); }
  std::uint16_t characteristics() const { return Read<std::uint16_t>(nt() + 22); }
  std::uint16_t magic() const { return Read<std::uint16_t>(optional()); }
  // This offset and width hold for PE32 only: PE32+ keeps an eight-byte base at 24. The same goes
  // for the data directories, which start at 96 here.
  std::uint32_t imageBase() const { return Read<std::uint32_t>(optional() + 28); }
  // Major and minor, as the loader reads them.
  std::pair<std::uint16_t, std::uint16_t> OsVersion() const {
    return {Read<std::uint16_t>(optional() + 40), Read<std::uint16_t>(optional() + 42)};
  }
  std::pair<std::uint16_t, std::uint16_t> SubsystemVersion() const {
    return {Read<std::uint16_t>(optional() + 48), Read<std::uint16_t>(optional() + 50)};
  }

  // Data directory i: its RVA and size.
  std::pair<std::uint32_t, std::uint32_t> Directory(int i) const {
    // Each directory entry takes eight bytes, so the TLS directory, number 9, is found at 96 + 72
    // = 168 in the optional header.
    const std::size_t entry = optional() + 96 + 8 * static_cast<std::size_t>(i);
    return {Read<std::uint32_t>(entry), Read<std::uint32_t>(entry + 4)};
  }

  // The file offset of an RVA, through the section that holds it.
  std::size_t Offset(std::uint32_t rva) const {
    const std::uint16_t sections = Read<std::uint16_t>(nt() + 6);
    // The section table follows the optional header, whose length is taken from the file header
    // rather than assumed.
    const std::size_t table = optional() + Read<std::uint16_t>(nt() + 20);
    for (std::size_t i = 0; i < sections; ++i) {
      const std::size_t s = table + 40 * i;
      const std::uint32_t address = Read<std::uint32_t>(s + 12);
      // The size in memory and the size in the file may differ either way, because of padding or
      // zero-filled data, so the larger one bounds the section.
      const std::uint32_t size = std::max(Read<std::uint32_t>(s + 8), Read<std::uint32_t>(s + 16));
      // The distance into the section is the same in memory and in the file: with a section at RVA
      // 0x1000 whose data starts at 0x400, RVA 0x1010 gives 0x410.
      if (rva >= address && rva < address + size) return Read<std::uint32_t>(s + 20) + (rva - address);
    }
    ADD_FAILURE() << "RVA " << rva << " lies in no section";
    // The file's size is an offset at which Read fails and gives zero and Text gives an empty
    // string, so callers need no check of their own.
    return bytes_.size();
  }

 private:
  // Four bytes of signature and 20 of file header come before the optional header.
  std::size_t optional() const { return nt() + 24; }

  std::vector<unsigned char> bytes_;
};

// Positions in the data directory table, fixed by the PE format.
constexpr int kExportDirectory = 0;
constexpr int kImportDirectory = 1;
constexpr int kResourceDirectory = 2;
constexpr int kTlsDirectory = 9;

// Resource type numbers as Windows defines them; they are the ids at the top level of the resource
// tree.
constexpr std::uint32_t kBitmap = 2;
constexpr std::uint32_t kStringTable = 6;
constexpr std::uint32_t kRawData = 10;
constexpr std::uint32_t kVersion = 16;

std::string Lower(std::string text) {
  // Taking the character as unsigned matters: std::tolower is undefined for negative values other
  // than EOF.
  std::transform(text.begin(), text.end(), text.begin(), [](unsigned char c) { return std::tolower(c); });
  return text;
}

// Follows the table of name RVAs and keeps its order, so that a caller can check the sorting too.
// An image without an export directory gives an empty list.
std::vector<std::string> ExportNames(const Image& image) {
  const auto [rva, size] = image.Directory(kExportDirectory);
  std::vector<std::string> names;
  if (rva == 0) return names;
  const std::size_t dir = image.Offset(rva);
  const std::uint32_t count = image.Read<std::uint32_t>(dir + 24);
  const std::size_t table = image.Offset(image.Read<std::uint32_t>(dir + 32));
  for (std::uint32_t i = 0; i < count; ++i) names.push_back(image.Text(image.Offset(image.Read<std::uint32_t>(table + 4 * i))));
  return names;
}

// Counts the slots of the address table, not the names, so an export with only an ordinal raises
// this number above the size of ExportNames.
std::uint32_t ExportedFunctionCount(const Image& image) {
  const auto [rva, size] = image.Directory(kExportDirectory);
  return rva == 0 ? 0 : image.Read<std::uint32_t>(image.Offset(rva) + 20);
}

// The file offsets of the import descriptors, one a library.
std::vector<std::size_t> ImportDescriptors(const Image& image) {
  const auto [rva, size] = image.Directory(kImportDirectory);
  std::vector<std::size_t> descriptors;
  if (rva == 0) return descriptors;
  // Descriptors are 20 bytes each with no count stored; the one whose name RVA, at 12, is zero
  // ends the list.
  for (std::size_t d = image.Offset(rva); image.Read<std::uint32_t>(d + 12) != 0; d += 20) descriptors.push_back(d);
  return descriptors;
}

// Gives the name in the case the image has it; callers that compare it lower it first.
std::string LibraryName(const Image& image, std::size_t descriptor) {
  return image.Text(image.Offset(image.Read<std::uint32_t>(descriptor + 12)));
}

std::vector<std::string> ImportedLibraries(const Image& image) {
  std::vector<std::string> libraries;
  for (std::size_t d : ImportDescriptors(image)) libraries.push_back(LibraryName(image, d));
  return libraries;
}

// Each imported routine as "library!name", the library in lower case.
std::vector<std::string> ImportedRoutines(const Image& image) {
  std::vector<std::string> routines;
  for (std::size_t d : ImportDescriptors(image)) {
    const std::string library = Lower(LibraryName(image, d));
    const std::uint32_t lookup = image.Read<std::uint32_t>(d);
    // The lookup table is preferred, but a linker may leave its RVA zero; the address table at 16
    // then holds the same entries in a file that is not bound.
    for (std::size_t t = image.Offset(lookup != 0 ? lookup : image.Read<std::uint32_t>(d + 16));; t += 4) {
      const std::uint32_t entry = image.Read<std::uint32_t>(t);
      if (entry == 0) break;
      std::string routine = library + "!";
      // The high bit marks an import by ordinal, held in the low 16 bits: 0x80000011 from a
      // library gives "library!#17". Otherwise the entry is the RVA of a two-byte hint and the
      // name.
      if (entry & 0x80000000u) {
        routine += '#';
        routine += std::to_string(entry & 0xFFFF);
      } else {
        routine += image.Text(image.Offset(entry) + 2);  // past the hint
      }
      routines.push_back(routine);
    }
  }
  return routines;
}

// The routines the loader calls for each thread and the process, in order.
std::vector<std::uint32_t> TlsCallbacks(const Image& image) {
  const auto [rva, size] = image.Directory(kTlsDirectory);
  std::vector<std::uint32_t> callbacks;
  if (rva == 0) return callbacks;
  const std::uint32_t list = image.Read<std::uint32_t>(image.Offset(rva) + 12);
  if (list == 0) return callbacks;
  // The directory holds virtual addresses, not RVAs, so the preferred base is taken off first:
  // with base 0x10000000, a list at 0x10005000 has RVA 0x5000. A zero entry ends the list.
  for (std::size_t at = image.Offset(list - image.imageBase());; at += 4) {
    const std::uint32_t callback = image.Read<std::uint32_t>(at);
    if (callback == 0) break;
    callbacks.push_back(callback);
  }
  return callbacks;
}

// Resources: type -> id -> the data of its first language.
struct Resource {
  // Counted from the start of the file, so it can go straight to Image::Read.
  std::size_t offset = 0;
  std::uint32_t size = 0;
};

// Walks the three-level resource tree, where type leads to id and id to language, straight from
// the image's bytes. It keeps a reference to the image, which must outlive it. Without a resource
// directory the root stays unset, and lookups then find nothing rather than fail.
class Resources {
 public:
  explicit Resources(const Image& image) : image_(image) {
    const auto [rva, size] = image.Directory(kResourceDirectory);
    if (rva != 0) root_ = image.Offset(rva);
  }

  std::optional<Resource> Find(std::uint32_t type, std::uint32_t id) const {
    if (!root_) return std::nullopt;
    auto typeDir = Child(*root_, type);
    if (!typeDir) return std::nullopt;
    auto idDir = Child(*typeDir, id);
    if (!idDir) return std::nullopt;
    auto language = FirstChild(*idDir);
    if (!language) return std::nullopt;
    // The data entry at the leaf holds a true RVA, unlike the links inside the tree, so it goes
    // through the section table.
    const std::uint32_t dataRva = image_.Read<std::uint32_t>(*language);
    return Resource{image_.Offset(dataRva), image_.Read<std::uint32_t>(*language + 4)};
  }

  // Lists the ids in the order of the tree, which the tests compare as it stands. A type that is
  // absent gives an empty list.
  std::vector<std::uint32_t> Ids(std::uint32_t type) const {
    std::vector<std::uint32_t> ids;
    if (!root_) return ids;
    auto typeDir = Child(*root_, type);
    if (!typeDir) return ids;
    ForEach(*typeDir, [&](std::uint32_t id, std::uint32_t) { ids.push_back(id); });
    return ids;
  }

 private:
  // Set in an entry's target when it leads to another directory, clear when it leads to a data
  // entry.
  static constexpr std::uint32_t kSubdirectory = 0x80000000;

  template <class Fn>
  void ForEach(std::size_t dir, Fn fn) const {
    // Named entries and entries with an id are counted apart but lie in one run, so the sum covers
    // both.
    const std::size_t entries = image_.Read<std::uint16_t>(dir + 12) + image_.Read<std::uint16_t>(dir + 14);
    for (std::size_t i = 0; i < entries; ++i) {
      // A directory is a 16-byte header followed by entries of eight bytes: the name or id, then
      // the target.
      const std::size_t entry = dir + 16 + 8 * i;
      fn(image_.Read<std::uint32_t>(entry), image_.Read<std::uint32_t>(entry + 4));
    }
  }

  // Offsets inside the resource section are relative to its root.
  std::optional<std::size_t> Child(std::size_t dir, std::uint32_t id) const {
    std::optional<std::size_t> found;
    ForEach(dir, [&](std::uint32_t name, std::uint32_t target) {
      // The flag is cleared before the offset is used: a target of 0x80000030 leads to the root
      // plus 0x30. An entry that is no directory is passed over.
      if (name == id && (target & kSubdirectory)) found = *root_ + (target & ~kSubdirectory);
    });
    return found;
  }

  std::optional<std::size_t> FirstChild(std::size_t dir) const {
    std::optional<std::size_t> found;
    ForEach(dir, [&](std::uint32_t, std::uint32_t target) {
      // Keeps the first data entry; later languages are ignored.
      if (!found && !(target & kSubdirectory)) found = *root_ + target;
    });
    return found;
  }

  const Image& image_;
  std::optional<std::size_t> root_;
};

// The export names the library promises: the EXPORTS list of its .def file.
std::vector<std::string> DefExports() {
  std::ifstream def(ZELK_DEF_PATH);
  std::vector<std::string> names;
  bool inExports = false;
  for (std::string line; std::getline(def, line);) {
    // Cuts off a comment. On a line with no semicolon, find gives npos and the whole line stays.
    line = line.substr(0, line.find(';'));
    std::istringstream words(line);
    std::string word;
    // Only the first word of a line counts, so "Name @1" gives "Name"; blank lines are skipped.
    if (!(words >> word)) continue;
    if (word == "EXPORTS") {
      inExports = true;
    } else if (word == "LIBRARY" || word == "DESCRIPTION" || word == "SECTIONS") {
      inExports = false;
    } else if (inExports) {
      names.push_back(word);
    }
  }
  return names;
}

class ImageTest : public ::testing::Test {
 protected:
  // A fatal failure in SetUp keeps the test body from running, so an unreadable image gives one
  // clear message instead of many failed reads.
  void SetUp() override { ASSERT_FALSE(image.empty()) << "cannot read " << ZELK_IMAGE_PATH; }

  // GoogleTest builds a new fixture for each test, so the file is read again every time and no
  // state passes between tests.
  Image image{ZELK_IMAGE_PATH};
};

TEST_F(ImageTest, IsA32BitWindowsLibrary) {
  EXPECT_EQ(image.Read<std::uint16_t>(0), 0x5A4D);  // "MZ"
  EXPECT_EQ(image.Read<std::uint32_t>(image.nt()), 0x00004550u);  // "PE\0\0"
  EXPECT_EQ(image.machine(), 0x014C) << "i386";
  EXPECT_EQ(image.magic(), 0x010B) << "PE32";
  EXPECT_TRUE(image.characteristics() & 0x2000) << "a DLL";
  EXPECT_EQ(image.Read<std::uint32_t>(image.nt() + 12), 0u) << "stripped: no symbol table";
  EXPECT_EQ(image.Read<std::uint32_t>(image.nt() + 16), 0u) << "stripped: no symbols";
}

TEST_F(ImageTest, ExportsEveryPlainNameOfTheDefFileAndNothingElse) {
  std::vector<std::string> expected = DefExports();
  ASSERT_GT(expected.size(), 60u) << "read " << ZELK_DEF_PATH;
  // Only the expected list is sorted. The exported one stays as read, so the comparison also fails
  // when the image's name table is out of order.
  std::sort(expected.begin(), expected.end());
  const std::vector<std::string> exported = ExportNames(image);
  EXPECT_EQ(exported, expected) << "the name table is sorted, as the loader searches it";
  // A decorated stdcall name such as "Name@8" would not be found by a host that asks for "Name".
  for (const std::string& name : exported) EXPECT_EQ(name.find('@'), std::string::npos) << name;
  EXPECT_EQ(ExportedFunctionCount(image), expected.size()) << "no export by ordinal only";
}

TEST_F(ImageTest, ImportsSystemLibrariesOnly) {
  const std::set<std::string> system = {"kernel32.dll", "user32.dll", "msvcrt.dll", "advapi32.dll"};
  const std::vector<std::string> imported = ImportedLibraries(image);
  // Without this, an empty list would pass the loop below unnoticed.
  EXPECT_FALSE(imported.empty());
  for (const std::string& library : imported) EXPECT_TRUE(system.count(Lower(library))) << library;
}

// Everything the library takes from Windows itself, each there since
// Windows XP at the latest: a routine of a later system (GetTickCount64 is
// Vista's) would keep the library from loading on a system its header
// accepts. A new import joins this list once its first version is checked.
TEST_F(ImageTest, ImportsFromWindowsOnlyWhatWindowsXpHas) {
  // The entries must be written as ImportedRoutines builds them: library in lower case, routine in
  // its exact case.
  const std::set<std::string> xp = {
      "kernel32.dll!CloseHandle", "kernel32.dll!CreateSemaphoreW", "kernel32.dll!DeleteCriticalSection",
      "kernel32.dll!EnterCriticalSection", "kernel32.dll!FormatMessageA", "kernel32.dll!FreeLibrary",
      "kernel32.dll!GetCurrentThreadId", "kernel32.dll!GetLastError", "kernel32.dll!GetModuleFileNameA",
      "kernel32.dll!GetModuleHandleA", "kernel32.dll!GetModuleHandleW", "kernel32.dll!GetProcAddress",
      "kernel32.dll!InitializeCriticalSection", "kernel32.dll!IsDBCSLeadByteEx", "kernel32.dll!LeaveCriticalSection",
      "kernel32.dll!LoadLibraryA", "kernel32.dll!LoadLibraryW", "kernel32.dll!MultiByteToWideChar",
      "kernel32.dll!ReleaseSemaphore", "kernel32.dll!SetLastError", "kernel32.dll!Sleep", "kernel32.dll!TlsAlloc",
      "kernel32.dll!TlsFree", "kernel32.dll!TlsGetValue", "kernel32.dll!TlsSetValue", "kernel32.dll!VirtualProtect",
      "kernel32.dll!VirtualQuery", "kernel32.dll!WaitForSingleObject", "kernel32.dll!WideCharToMultiByte",
      "user32.dll!AppendMenuA", "user32.dll!CreateMenu", "user32.dll!CreatePopupMenu", "user32.dll!DestroyMenu",
      "user32.dll!GetMenuItemCount", "user32.dll!GetMenuItemID", "user32.dll!GetMenuState",
      "user32.dll!GetMenuStringA", "user32.dll!GetSubMenu", "user32.dll!MessageBoxA"};
  const std::vector<std::string> imported = ImportedRoutines(image);
  ASSERT_GT(imported.size(), 30u);
  // Routines of msvcrt.dll pass by their prefix alone; every other one must be in the list.
  for (const std::string& routine : imported)
    EXPECT_TRUE(routine.rfind("msvcrt.dll!", 0) == 0 || xp.count(routine)) << routine;
}

TEST_F(ImageTest, HeaderAsksForWindowsXp) {
  // Windows XP is version 5.1. The comparison is exact, so a lower version fails as well as a
  // higher one.
  const std::pair<std::uint16_t, std::uint16_t> xp{5, 1};
  EXPECT_EQ(image.OsVersion(), xp);
  EXPECT_EQ(image.SubsystemVersion(), xp);
}

// MinGW's start-up has two: one starts each thread's TLS data and one ends
// it. Nothing else of a thread library runs in the host's threads, and none
// of its thread-stopping calls stands in the import table.
TEST_F(ImageTest, NoThreadLibraryBesideMinGWsStartUp) {
  EXPECT_EQ(TlsCallbacks(image).size(), 2u);
  const std::vector<std::string> imported = ImportedRoutines(image);
  for (const char* routine : {"kernel32.dll!SuspendThread", "kernel32.dll!GetThreadContext",
                              "kernel32.dll!SetThreadContext", "kernel32.dll!OpenProcess",
                              "kernel32.dll!AddVectoredExceptionHandler"})
    EXPECT_EQ(std::count(imported.begin(), imported.end(), routine), 0) << routine;
}

TEST_F(ImageTest, StringTableNamesTheKindAndTheObject) {
  // Block 1 holds strings 0 to 15, each a count and UTF-16 characters.
  const Resources resources(image);
  // A string's id n lies in block n / 16 + 1 at place n % 16, so ids 1 and 2 are both in block 1.
  const auto block = resources.Find(kStringTable, 1);
  ASSERT_TRUE(block);
  std::vector<std::string> strings;
  std::size_t at = block->offset;
  for (int i = 0; i < 16; ++i) {
    // All 16 places are present, an unused one as a zero count, so it moves the position by two
    // bytes only. "MF2" takes 2 + 3 * 2 = 8.
    const std::uint16_t length = image.Read<std::uint16_t>(at);
    at += 2;
    std::string text;
    // The cast keeps the low byte of each character, which is enough for the ASCII text expected
    // here.
    for (std::uint16_t c = 0; c < length; ++c, at += 2) text += static_cast<char>(image.Read<std::uint16_t>(at));
    strings.push_back(text);
  }
  EXPECT_EQ(strings[0], "");
  EXPECT_EQ(strings[1], "MF2");
  EXPECT_EQ(strings[2], "Zelk");
  for (int i = 3; i < 16; ++i) EXPECT_EQ(strings[static_cast<std::size_t>(i)], "") << i;
  // A second block would mean a string with an id of 16 or more.
  EXPECT_EQ(resources.Ids(kStringTable), std::vector<std::uint32_t>{1});
}

TEST_F(ImageTest, RawDataHoldsItsFourBytes) {
  // Find returns its result by value, so it stays valid after the temporary Resources is gone.
  const auto data = Resources(image).Find(kRawData, 200);
  ASSERT_TRUE(data);
  ASSERT_EQ(data->size, 4u);
  // Read as a little-endian number, so the first byte in the file is the lowest one of the value.
  const std::uint32_t bytes = image.Read<std::uint32_t>(data->offset);
  EXPECT_EQ(bytes, 0x59082516u) << "0x16 0x25 0x08 0x59";
}

TEST_F(ImageTest, TwoBitmapsOf32By32) {
  const Resources resources(image);
  EXPECT_EQ(resources.Ids(kBitmap), (std::vector<std::uint32_t>{400, 401}));
  for (std::uint32_t id : {400u, 401u}) {
    const auto bitmap = resources.Find(kBitmap, id);
    ASSERT_TRUE(bitmap) << id;
    // A bitmap resource is the file without its 14-byte header.
    EXPECT_EQ(image.Read<std::uint32_t>(bitmap->offset), 40u) << id;
    // Width and height follow the header's own size field. They are signed, and a positive height
    // means the rows are stored from the bottom up.
    EXPECT_EQ(image.Read<std::int32_t>(bitmap->offset + 4), 32) << id;
    EXPECT_EQ(image.Read<std::int32_t>(bitmap->offset + 8), 32) << id;
  }
}

TEST_F(ImageTest, VersionBlockIsPresentAndEmpty) {
  const auto version = Resources(image).Find(kVersion, 1);
  ASSERT_TRUE(version);
  // VS_VERSION_INFO: its length, the fixed part's length, a type, the key
  // L"VS_VERSION_INFO" padded to 40 bytes, the fixed part, and no children.
  constexpr std::size_t kFixedAt = 40;
  // Thirteen four-byte fields. The block before them is three 16-bit fields and the 16 characters
  // of the key with its zero, 6 + 32 = 38 bytes, padded to 40.
  constexpr std::uint16_t kFixedSize = 52;
  const std::size_t at = version->offset;
  EXPECT_EQ(image.Read<std::uint16_t>(at + 2), kFixedSize);
  // The length covers the whole block, so 40 + 52 = 92 leaves no room for children.
  EXPECT_EQ(image.Read<std::uint16_t>(at), kFixedAt + kFixedSize) << "no string or variable information";
  EXPECT_EQ(version->size, kFixedAt + kFixedSize);
  std::string key;
  // The key starts after the three 16-bit fields. A failed read gives zero and so ends this loop
  // too.
  for (std::size_t c = at + 6; image.Read<std::uint16_t>(c) != 0; c += 2) key += static_cast<char>(image.Read<std::uint16_t>(c));
  EXPECT_EQ(key, "VS_VERSION_INFO");
  EXPECT_EQ(image.Read<std::uint32_t>(at + kFixedAt), 0xFEEF04BDu) << "the fixed part's signature";
  // The fields at 8, 12, 16 and 20 are the two halves of the file version and then of the product
  // version.
  for (std::size_t field = 8; field < 24; field += 4)
    EXPECT_EQ(image.Read<std::uint32_t>(at + kFixedAt + field), 0u) << "no file or product version";
}

}  // namespace
