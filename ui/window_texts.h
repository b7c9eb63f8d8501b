#pragma once
// The window's own texts that more than one handler reads or writes.
namespace tavrin::ui {

// Stand in the path box instead of a path; the sheet list and the settings compare the box with them.
inline constexpr char16_t kNoticeFolderMode[] = u"すべてのExcelファイルの検索が選択されています";
inline constexpr char16_t kNoticeSeveralFiles[] = u"複数のExcelファイルが選択されています";

inline constexpr char16_t kMsgDriveNotReady[] = u"選択されたドライブはディバイスの準備ができていません。";
inline constexpr char16_t kMsgFolderMissing[] = u"選択されたフォルダは存在しません。";

inline constexpr char16_t kLabel11Rest[] = u"1ファイル検索時のみ有効";
inline constexpr char16_t kLabel11Loading[] = u"読込み中です・・・";
inline constexpr char16_t kMsgNoPathForSheets[] = u"ファイル名(パス)が入力されていません";
inline constexpr char16_t kMsgSheetsOneFileOnly[] = u"Sheetの指定は1ファイル検索時のみ有効です";
inline constexpr char16_t kMsgConfirmSheetPath[] =
    u"検索対象ファイルのパス欄にあるファイル名(パス)と\r\n"
    u"一覧より選択されているファイル名(パス)が一致しません\r\n"
    u"\r\n"
    u"検索対象ファイルのパス欄にあるファイル名(パス)を対象ファイルとしますが\r\n"
    u"よろしいですか？";
// Why the sheet list stays empty or may lack sheets, in the words of a search's boxes.
inline constexpr char16_t kReasonSheetsOutOfMemory[] =
    u"メモリが足りないため、このブックのシートを読み込めませんでした。";
inline constexpr char16_t kReasonSheetsFailed[] = u"エラーのため、このブックのシートを読み込めませんでした。";
inline constexpr char16_t kReasonSheetsDamaged[] = u"ファイルが壊れています。シートの一部を読み取れませんでした。";

}  // namespace tavrin::ui
