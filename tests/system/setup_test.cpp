// Set-up: identity and defaults of the engine ini, the registry key and InstallDir, the
// registry warning, the folders under the XDG folders, the cipher key, the data-folder sets
// of linked installations and the save-slot settings.
#include <gtest/gtest.h>

#include <cstring>
#include <fstream>

#include "adv/flow/varne_flows.h"
#include "base/registry.h"
#include "platform/paths.h"
#include "platform/registry_store.h"
#include "platform/text.h"
#include "platform/window/headless.h"
#include "platform/window/window.h"
#include "render/direct3d.h"
#include "resource/image_fixtures.h"
#include "resource/res_man.h"
#include "resource/texture_res.h"
#include "shell/adv_services.h"
#include "shell/process.h"
#include "shell/windows.h"
#include "stream/cipher.h"
#include "stream/stream_io.h"
#include "system/setup.h"
#include "system/system_fixture.h"
#include "system/varne_system.h"

namespace fs = std::filesystem;

namespace {

// The warning test compares the box text with this whole string, line breaks and full-width
// characters included, so a change of wording in the set-up code has to be repeated here.
constexpr const char16_t* kRegistryWarning =
    u"レジストリにアクセスできません。\n※コンフィグ設定が保存されません。\n※ＡＳ機能が正常に動作しません。";

class SetupTest : public SystemTest {
protected:
  std::u16string installDir(const std::u16string& key) {
    char16_t* value = Registry_ReadUserString(key.c_str(), u"InstallDir");
    std::u16string out = value ? value : u"<none>";
    free(value);
    return out;
  }
  // ENCO output of a fixed text under the key set now.
  std::string enciphered() {
    // Both stream kinds are registered before the first open by name. deciphered() registers
    // nothing itself and relies on this call.
    EncoStream_register();
    DeciStream_register();
    StreamIO* e = StreamIO_Open(u"probe.bin", u"ENCO");
    EXPECT_NE(e, nullptr);
    // Sixteen bytes are exactly one cipher block, so the file can be compared with a single direct
    // block encryption. The stream is closed before the file is read back, so that the whole
    // output is there.
    StreamIO_Write(e, "sixteen bytes!!!", 16);
    StreamIO_Close(e);
    return readFile("probe.bin");
  }
  // Reads the probe.bin that enciphered() left, so that call has to come first and under the same
  // key. The buffer starts as sixteen zero bytes, so a read that delivers nothing cannot pass for
  // the expected text.
  std::string deciphered() {
    StreamIO* d = StreamIO_Open(u"probe.bin", u"DECI");
    std::string back(16, '\0');
    StreamIO_Read(d, back.data(), 16);
    StreamIO_Close(d);
    return back;
  }
};

// With nothing in the ini, each name falls back to a built-in placeholder, except PRODUCT, which
// stays empty. The registry key is put together from the brand and title placeholders, and
// InstallDir is written under it.
TEST_F(SetupTest, DefaultsFromAnEmptyIni) {
  writeEngineIni(u"");
  FreeVarne_LoadSetup();
  const SetupIdentity& id = Setup_identity();
  EXPECT_EQ(id.company, u"会社名");
  EXPECT_EQ(id.brand, u"ブランド名");
  EXPECT_EQ(id.title, u"サンプル");
  EXPECT_EQ(id.version, u"バージョン情報");
  EXPECT_EQ(id.product, u"");
  EXPECT_EQ(id.registryKey, u"Software\\ブランド名\\サンプル");
  EXPECT_EQ(installDir(id.registryKey), gameText());
  EXPECT_EQ(std::u16string(Setup_currentFolder()), u"");
  EXPECT_FALSE(Setup_cipherKeyConfigured());

  // The save-slot settings are loaded by this separate step, after the identity. The defaults fit
  // together: with 6 files to a page, 48 + 6 = 54 and 54 + 6 = 60, so the quick, auto and end
  // positions lie one page apart.
  loadSystemSettings();
  const SaveSlotSettings& slots = Setup_saveSlotSettings();
  EXPECT_EQ(slots.saveFileMax, 60);
  EXPECT_EQ(slots.saveFileParPage, 6);
  EXPECT_EQ(slots.autoSave, 54);
  EXPECT_EQ(slots.quickSave, 48);
  EXPECT_EQ(slots.saveNumFormat, u"%d");
  // The format is expected in the log as written, "%d" and not a number, so it must be passed to
  // the logger as text and not be used as a format there.
  EXPECT_TRUE(logged(u"saveNumFormat  :%d\r\n"));
}

TEST_F(SetupTest, AJapaneseTitleIsCaptionRegistryKeyAndFolder) {
  // The main window is made before the ini is loaded, because the load is what puts the title on
  // it. The caption is then checked twice, in the window layer and in the headless backend.
  ASSERT_TRUE(Window_Init("headless"));
  ASSERT_TRUE(AppWnd_create(nullptr, nullptr));
  writeEngineIni(u"[SYSTEM]\r\nBRAND=ヴァルネ\r\nTITLE=花子の庭\r\nPRODUCT=HANAKO\r\n[CONFIG]\r\nNAME01=太郎\r\n");
  FreeVarne_LoadSetup();
  EXPECT_EQ(Window_GetText(AppWnd_getMain()), u"花子の庭");
  EXPECT_EQ(Headless_Native().title, u"花子の庭");
  EXPECT_EQ(std::u16string(Setup_getRegistryKey()), u"Software\\ヴァルネ\\花子の庭");
  EXPECT_EQ(installDir(u"Software\\ヴァルネ\\花子の庭"), gameText());
  EXPECT_EQ(std::u16string(System_getSlotName(1)), u"太郎");
  // The registry store is writable here, so the load must stay silent; the next test covers the
  // other outcome.
  EXPECT_TRUE(Headless_Boxes().empty());

  initAppDataFolder();
  // The two roots come from different places: documents below the home folder with "My Games" in
  // between, application data directly below XDG_DATA_HOME. Both end in brand and title, and both
  // get a save folder of their own.
  EXPECT_EQ(Setup_getDocumentsRoot(), userText("home/Documents/My Games/ヴァルネ/花子の庭"));
  EXPECT_EQ(Setup_getAppDataRoot(), userText("data/ヴァルネ/花子の庭"));
  EXPECT_TRUE(fs::is_directory(user_ / "data/ヴァルネ/花子の庭/save"));
  EXPECT_TRUE(fs::is_directory(user_ / "home/Documents/My Games/ヴァルネ/花子の庭/save"));
  EXPECT_EQ(std::u16string(Setup_saveExtension()), u"HANAKOSave");
  Window_Shutdown();
}

TEST_F(SetupTest, AnUnwritableRegistryShowsTheWarningAndStartUpGoesOn) {
  ASSERT_TRUE(Window_Init("headless"));
  // A regular file stands where a folder is needed, so the store cannot be created below it.
  // Unlike removed permissions, this also fails for a user with full rights. The temporary stream
  // closes at the end of the statement, so the file exists before the store is pointed at it.
  std::ofstream(user_ / "blocker") << "a file where the store's folder would be";
  RegStore_SetFile(user_ / "blocker" / "registry");
  writeEngineIni(u"[SYSTEM]\r\nTITLE=花子の庭\r\n");
  FreeVarne_LoadSetup();
  ASSERT_EQ(Headless_Boxes().size(), 1u);
  EXPECT_EQ(Headless_Boxes()[0].text, kRegistryWarning);
  // The caption is already the title from the ini, so the identity has to be read before the
  // registry is tried.
  EXPECT_EQ(Headless_Boxes()[0].caption, u"花子の庭");
  EXPECT_EQ(Headless_Boxes()[0].type, uint32_t(MB_OK));
  initAppDataFolder();  // the next steps run as usual
  EXPECT_TRUE(fs::is_directory(user_ / "data/ブランド名/花子の庭/save"));
  Window_Shutdown();
}

TEST_F(SetupTest, FoldersFollowTheXdgDocumentsFolder) {
  // The slash and the colon cannot stay in the folder names: B/1 becomes B_1 and T:2 becomes T_2.
  // Without this the slash would add a folder level.
  writeEngineIni(u"[SYSTEM]\r\nBRAND=B/1\r\nTITLE=T:2\r\n");
  struct Case {
    const char* userDirs;  // null: no user-dirs.dirs
    const char* documents;
  } cases[] = {
      {nullptr, "home/Documents"},
      {"XDG_DOCUMENTS_DIR=\"$HOME/Dokumente\"\n", "home/Dokumente"},
  };
  // The order of the cases matters: the last one leaves its user-dirs.dirs in place, and the
  // checks after the loop expect the Dokumente folder from it. Each pass also shows that the
  // folders are computed afresh from the file as it is now.
  for (const Case& c : cases) {
    fs::create_directories(user_ / "config");
    if (c.userDirs) std::ofstream(user_ / "config/user-dirs.dirs") << c.userDirs;
    else fs::remove(user_ / "config/user-dirs.dirs");
    SetupFolders f = Setup_computeFolders();
    std::string docs = std::string(c.documents) + "/My Games/B_1/T_2";
    EXPECT_EQ(f.documentsRoot, userText(docs));
    EXPECT_EQ(f.saveFolder, userText(docs + "/save"));
    EXPECT_EQ(f.anotherStoryFolder, userText(docs + "/アナザーストーリー"));
    // The application data paths are the same in both cases, as a moved documents folder affects
    // just the documents root and the two folders below it.
    EXPECT_EQ(f.appDataRoot, userText("data/B_1/T_2"));
    EXPECT_EQ(f.systemSaveFolder, userText("data/B_1/T_2/save"));
    EXPECT_EQ(f.cfgIni, userText("data/B_1/T_2/varnecfg.ini"));
  }

  // The folders become resolver roots, with the overlay for writes into the game folder.
  initAppDataFolder();
  EXPECT_EQ(Setup_getSaveFolder(), userText("home/Dokumente/My Games/B_1/T_2/save"));
  EXPECT_EQ(Setup_systemFilePath(u"global.dat"), userText("data/B_1/T_2/save/global.dat"));
  EXPECT_EQ(CfgIni_getPath(), userText("data/B_1/T_2/varnecfg.ini"));
  fs::path written;
  // The file does not exist yet, and resolving it for writing still succeeds. The path relative to
  // the game folder lands below the overlay with its separators turned round, so the game folder
  // itself is not written to.
  ASSERT_TRUE(PathResolver_Resolve(u".\\data\\as\\story.vx", PathAccess::Write, &written));
  EXPECT_EQ(written, user_ / "data/B_1/T_2/overlay/data/as/story.vx");
  // A save path already lies under a root of its own and therefore resolves to itself, without the
  // overlay.
  ASSERT_TRUE(PathResolver_Resolve(Setup_saveFilePath(u"save001.dat"), PathAccess::Write, &written));
  EXPECT_EQ(written, user_ / "home/Dokumente/My Games/B_1/T_2/save/save001.dat");
}

TEST_F(SetupTest, ANameThatCannotBeAFolderLeavesTheGameFolder) {
  // Used as folder names, these two would point at the brand folder's parent or at the brand
  // folder itself. Both roots then fall back to the game folder, with the system saves in its save
  // folder.
  for (const char16_t* title : {u"..", u"."}) {
    VarneSystem_resetForTests();
    writeEngineIni(u"[SYSTEM]\r\nTITLE=" + std::u16string(title) + u"\r\n");
    SetupFolders f = Setup_computeFolders();
    EXPECT_EQ(f.documentsRoot, gameText());
    EXPECT_EQ(f.systemSaveFolder, gameText() + u"/save");
  }
}

// BRAND and TITLE hold up to 127 characters, up to 381 bytes in UTF-8, and a folder name at
// most 255 bytes: a longer name is cut after its last whole character that fits, the same way
// every time, and the folders are made.
TEST_F(SetupTest, LongNamesAreCutToFolderNamesTheFileSystemTakes) {
  // The piece is a string and not a single unit, so characters outside the 16-bit range would work
  // as well.
  auto times = [](const char16_t* piece, int n) {
    std::u16string out;
    for (int i = 0; i < n; ++i) out += piece;
    return out;
  };
  // The characters 漢 and 字 take three bytes in UTF-8 and α takes two. In the third row 84 x 3 + 2
  // = 254 bytes are used, one byte is left and α needs two, so it is dropped whole.
  struct Case {
    std::u16string title, folder;
  } cases[] = {
      {times(u"漢", 100), times(u"漢", 85)},                        // 300 bytes: 85 x 3 = 255
      {u"a" + times(u"漢", 126), u"a" + times(u"漢", 84)},          // 1 + 252, the next would make 256
      {times(u"漢", 84) + u"abα", times(u"漢", 84) + u"ab"},        // the two bytes of α are not split
      {times(u"漢", 84) + u"αb", times(u"漢", 84) + u"αb"},          // 255 bytes exactly
      {times(u"α", 127), times(u"α", 127)},                           // 254 bytes
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(Text_ToUtf8(c.title));
    VarneSystem_resetForTests();
    // The brand is too long as well, 300 bytes, so the path holds two names that are each cut to
    // the limit on their own.
    writeEngineIni(u"[SYSTEM]\r\nBRAND=" + times(u"字", 100) + u"\r\nTITLE=" + c.title + u"\r\n");
    SetupFolders f = Setup_computeFolders();
    std::u16string documents = userText("home/Documents/My Games/" + Text_ToUtf8(times(u"字", 85)) + "/" + Text_ToUtf8(c.folder));
    EXPECT_EQ(f.documentsRoot, documents);
    // A second computation has to give the same folder; if the cut varied, saves made earlier
    // would no longer be found.
    EXPECT_EQ(Setup_computeFolders().documentsRoot, documents);
  }
  // The loop above just computes paths. This part creates the folders on the real file system,
  // with both names at the full 255 bytes, after a reset that drops the last case's title.
  VarneSystem_resetForTests();
  writeEngineIni(u"[SYSTEM]\r\nBRAND=" + times(u"字", 100) + u"\r\nTITLE=" + times(u"漢", 100) + u"\r\n");
  initAppDataFolder();
  EXPECT_TRUE(fs::is_directory(Text_ToUtf8(Setup_getSaveFolder())));
  EXPECT_TRUE(fs::is_directory(Text_ToUtf8(Setup_getSystemSaveFolder())));
  EXPECT_TRUE(fs::is_directory(user_ / "data" / Text_ToUtf8(times(u"字", 85)) / Text_ToUtf8(times(u"漢", 85)) / "save"));
}

// A save folder that still cannot be made (here a file stands where its parent would be) is
// told to the player once, and start-up goes on.
TEST_F(SetupTest, ASaveFolderThatCannotBeMadeIsToldOnce) {
  ASSERT_TRUE(Window_Init("headless"));
  // The data folder has to exist before the blocking file can be written into it.
  fs::create_directories(user_ / "data");
  std::ofstream(user_ / "data/B") << "a file where the brand's folder would be";
  writeEngineIni(u"[SYSTEM]\r\nBRAND=B\r\nTITLE=花子の庭\r\n");
  // FreeVarne_LoadSetup is not called here, yet the message carries the brand and title, so this
  // step gets the identity from the ini by itself. The repeated call fails in the same way and
  // must not add a second box.
  initAppDataFolder();
  initAppDataFolder();
  ASSERT_EQ(Headless_Boxes().size(), 1u);
  EXPECT_EQ(Headless_Boxes()[0].text, u"セーブデータのフォルダを作成できません。\n" + userText("data/B/花子の庭/save") +
                                          u"\n※セーブデータが保存されません。");
  EXPECT_EQ(Headless_Boxes()[0].caption, u"花子の庭");
  EXPECT_TRUE(fs::is_directory(user_ / "home/Documents/My Games/B/花子の庭/save"));  // the other is made
  Window_Shutdown();
}

TEST_F(SetupTest, ConfiguredCipherKeyIsUsedAndNeverLogged) {
  // Taken before any ini is loaded, as the reference for the key that applies when none is
  // configured.
  std::string byDefault = enciphered();
  writeEngineIni(u"[SYSTEM]\r\nCipherKey=0123456789abcdef\r\n");
  FreeVarne_LoadSetup();
  EXPECT_TRUE(Setup_cipherKeyConfigured());
  std::string configured = enciphered();
  EXPECT_NE(configured, byDefault);
  EXPECT_EQ(deciphered(), "sixteen bytes!!!");
  // The sixteen characters are the key bytes as they stand, with no derivation between. One direct
  // block encryption under them must equal the file that the stream wrote.
  const uint8_t key[16] = {'0', '1', '2', '3', '4', '5', '6', '7', '8', '9', 'a', 'b', 'c', 'd', 'e', 'f'};
  uint8_t block[16];
  ASSERT_TRUE(Camellia128_encryptBlock(key, reinterpret_cast<const uint8_t*>("sixteen bytes!!!"), block));
  EXPECT_EQ(configured, std::string(reinterpret_cast<const char*>(block), 16));
  // The search uses the first ten characters of the key, so a line that shows the key cut short
  // fails as well.
  for (const std::u16string& line : log_->lines()) EXPECT_EQ(line.find(u"0123456789"), std::u16string::npos);
}

TEST_F(SetupTest, AnInvalidCipherKeyKeepsTheDefault) {
  std::string byDefault = enciphered();
  // One character short, one too many, and the right length with a full-width last digit: 15 + 1 =
  // 16 units, but not ASCII.
  for (const char16_t* value : {u"0123456789abcde", u"0123456789abcdefg", u"0123456789abcde０"}) {
    VarneSystem_resetForTests();
    // The log is emptied for each value, so the message checked below has to come from this case.
    // The rejected value must stay out of the log too.
    clearLog();
    writeEngineIni(u"[SYSTEM]\r\nCipherKey=" + std::u16string(value) + u"\r\n");
    FreeVarne_LoadSetup();
    EXPECT_FALSE(Setup_cipherKeyConfigured());
    EXPECT_EQ(enciphered(), byDefault) << Text_ToUtf8(value);
    EXPECT_TRUE(logged(u"CipherKey is not 16 ASCII characters"));
    for (const std::u16string& line : log_->lines()) EXPECT_EQ(line.find(u"0123456789"), std::u16string::npos);
  }
}

TEST_F(SetupTest, ProductFolderWithoutAsIni) {
  writeEngineIni(u"[SYSTEM]\r\nPRODUCT=HANAKO\r\n");
  // Starts with text in it to show that a failed lookup clears the output and does not leave it
  // untouched.
  std::u16string out = u"stale";
  // The cast gives the list one element type; a bare nullptr next to the string literals would not
  // compile. A null name stands for the PRODUCT of the ini.
  for (const char16_t* name : {static_cast<const char16_t*>(nullptr), u"HANAKO", u"OTHER"}) {
    EXPECT_EQ(Setup_productFolder(name, 1, &out), 0);
    EXPECT_EQ(out, u"");
  }
  // The leading :: is needed because the test base class of GoogleTest has a private member called
  // Setup, which would be found first inside a test body.
  EXPECT_EQ(::Setup(u"OTHER"), 0);
  EXPECT_EQ(std::u16string(Setup_currentFolder()), u"");
}

TEST_F(SetupTest, ProductFoldersOfLinkedInstallations) {
  writeEngineIni(u"[SYSTEM]\r\nPRODUCT=Hanako\r\n");
  // Each section is one installation: REG names the registry key that holds its InstallDir, and
  // the other entries replace the default folder of one kind. NOREG lacks the key name, and
  // EMPTYDIR names a key for which no InstallDir is stored.
  writeFile("as.ini", cp932(u"[HANAKO]\r\nREG=Software\\V\\Own\r\nbg=own\\bg\\\r\n"
                            u"[TARO]\r\nREG=Software\\V\\Taro\r\nbgm=music\\\r\n"
                            u"[NOREG]\r\nbg=x\\\r\n"
                            u"[EMPTYDIR]\r\nREG=Software\\V\\Empty\r\n"));
  // Deliberately a different place: the program's own product must resolve to ".\" and ignore this
  // value.
  ASSERT_TRUE(Registry_WriteUserString(u"Software\\V\\Own", u"InstallDir", u"/somewhere/else"));
  fs::path taro = user_ / "taro";
  ASSERT_TRUE(Registry_WriteUserString(u"Software\\V\\Taro", u"InstallDir", Text_FromUtf8(taro.string()).c_str()));
  std::u16string taroText = Text_FromUtf8(taro.string());
  struct Case {
    const char16_t* name;
    int kind;
    int result;
    std::u16string folder;
  } cases[] = {
      {nullptr, 1, 1, u".\\own\\bg\\"},            // PRODUCT: ".\" whatever the store holds
      {u"hanako", 4, 1, u".\\data\\picture\\mask\\"},  // the name in any case; the default
      {u"TARO", 5, 1, taroText + u"/music\\"},
      {u"TARO", 7, 1, taroText + u"/data\\voice\\"},
      {u"TARO", 0, 1, taroText},  // no kind: the installation folder
      {u"NOREG", 1, 0, u""},
      {u"EMPTYDIR", 1, 0, u""},
      {u"MISSING", 1, 0, u""},
  };
  for (const Case& c : cases) {
    // Filled anew for each case, so every failing row shows that the output is emptied. The taro
    // folder does not exist during this loop, so success does not depend on the folder being
    // there.
    std::u16string out = u"stale";
    EXPECT_EQ(Setup_productFolder(c.name, c.kind, &out), c.result) << (c.name ? Text_ToUtf8(c.name) : "null");
    EXPECT_EQ(out, c.folder) << (c.name ? Text_ToUtf8(c.name) : "null") << " kind " << c.kind;
  }
  // The other installation's folder is a resolver root now.
  fs::create_directories(taro / "music");
  // The name is written in lower case and looked up as /MUSIC/Theme.ogg, so the lookup below the
  // new root has to ignore case.
  std::ofstream(taro / "music/theme.ogg") << "x";
  fs::path found;
  EXPECT_TRUE(PathResolver_Resolve(taroText + u"/MUSIC/Theme.ogg", PathAccess::Read, &found));

  std::u16string defaults;
  EXPECT_EQ(Setup_defaultFolder(nullptr, 9, &defaults), 1);
  EXPECT_EQ(defaults, u"data\\env\\");
  // A result of 1 does not promise a folder: kind 10 is accepted and its default is empty.
  EXPECT_EQ(Setup_defaultFolder(nullptr, 10, &defaults), 1);
  EXPECT_EQ(defaults, u"");
}

TEST_F(SetupTest, SelectedSetTravelsInTheStateRecordAndStopsAtSixteenUnits) {
  writeEngineIni(u"");
  writeFile("as.ini", cp932(u"[TARO]\r\nREG=Software\\V\\Taro\r\n[ABCDEFGHIJKLMNOP]\r\nREG=Software\\V\\P\r\n"));
  // No InstallDir is stored for TARO in this test, and selecting it works all the same: a REG
  // entry in the section is enough here, while Setup_productFolder also needs the stored folder.
  ASSERT_EQ(::Setup(u"TARO"), 1);
  EXPECT_EQ(std::u16string(Setup_currentFolder()), u"TARO");
  EXPECT_EQ(::Setup(u"NONE"), 0);  // no REG: the selection stays
  EXPECT_EQ(std::u16string(Setup_currentFolder()), u"TARO");
  EXPECT_EQ(::Setup(u""), 1);  // the program's own folders; the selection stays
  EXPECT_EQ(std::u16string(Setup_currentFolder()), u"TARO");

  StreamIO* out = StreamIO_Open(u"product.bin", u"FILE_O");
  ASSERT_EQ(Setup_writeProduct(out), 1);
  StreamIO_Close(out);
  std::string bytes = readFile("product.bin");
  // The record has a fixed size, 16 units of two bytes. "TARO" takes 8 bytes, low byte first, and
  // its terminator 2 more; the length 10 is given because the literal contains zero bytes.
  ASSERT_EQ(bytes.size(), 32u);
  EXPECT_EQ(bytes.substr(0, 10), std::string("T\0A\0R\0O\0\0\0", 10));

  // A record whose 32 bytes hold no terminator: the name is its 16 units.
  std::string full;
  // Each letter is followed by a zero high byte, so 16 letters fill the 32 bytes and leave no room
  // for a terminator.
  for (char c : std::string("ABCDEFGHIJKLMNOP")) full += c, full += '\0';
  writeFile("full.bin", full);
  StreamIO* in = StreamIO_Open(u"full.bin", u"FILE");
  ASSERT_EQ(Setup_readProduct(in), 1);
  StreamIO_Close(in);
  EXPECT_EQ(std::u16string(Setup_currentFolder()), u"ABCDEFGHIJKLMNO");  // kept as 15 + terminator
  in = StreamIO_Open(u"product.bin", u"FILE");
  // The shorter name is read after the longer one to show that nothing of the old name is left
  // behind it.
  ASSERT_EQ(Setup_readProduct(in), 1);
  StreamIO_Close(in);
  EXPECT_EQ(std::u16string(Setup_currentFolder()), u"TARO");

  // The sections of as.ini do not count as products here: the count is 0, an index outside it
  // gives an empty name and a search gives -1.
  EXPECT_EQ(Setup_getProductCount(), 0);
  EXPECT_EQ(std::u16string(Setup_getProductName(0)), u"");
  EXPECT_EQ(Setup_findProduct(u"TARO"), -1);
}

// A mask named by the script: the presentation's media paths resolve it (a fake here, as they
// are not built), and the picture loads as a texture of its size.
TEST_F(SetupTest, ScenarioImagesLoadTheMaskThePresentationResolvesAsATexture) {
  EXPECT_EQ(Setup_loadScenarioImage(u"center1"), nullptr);  // nobody resolves masks yet
  // The device and the resource types are set up before the picture is loaded, as the texture is
  // created on that device.
  Direct3DSettings settings;
  settings.backBufferWidth = 64;
  settings.backBufferHeight = 36;
  Direct3D_setSettings(settings);
  ASSERT_TRUE(Direct3D_init(nullptr));
  ResourceTypes_setup();
  imgtest::PngSpec spec;
  spec.width = 8;
  spec.height = 6;
  writeFile("data/picture/mask/center1.png", imgtest::Png(spec));
  // Static because the service is a plain function pointer: the lambda can have no captures and so
  // cannot reach an ordinary local.
  static std::u16string asked;
  AdvServices adv{};
  adv.MediaPath_resolveMask = [](void*, ScenarioProcessor*, const char16_t* name, std::u16string* path) {
    asked = name;
    if (std::u16string(name) != u"center1") return false;
    *path = u"data\\picture\\mask\\center1.png";
    return true;
  };
  AdvServices_set(&adv);
  Resource* mask = Setup_loadScenarioImage(u"center1");
  EXPECT_EQ(asked, u"center1");
  ASSERT_NE(mask, nullptr);
  int width = 0, height = 0;
  Texture_size(mask, &width, &height);
  EXPECT_EQ(width, 8);
  EXPECT_EQ(height, 6);
  EXPECT_NE(Texture_d3d(mask), nullptr);
  // The texture is given back before the resource manager is reset and the device is released, so
  // it does not outlive the device it was made on.
  Resource_release(mask);
  // When the resolver answers false, the result is null and no file is tried under the bare name.
  EXPECT_EQ(Setup_loadScenarioImage(u"nomask"), nullptr);
  ResMan_resetForTests();
  Direct3D_release();
}

}  // namespace
