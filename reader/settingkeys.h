#pragma once

// Every section and key of the settings file, with the value a new file holds.
namespace reader::keys {

struct Key
{
    const char16_t *section;
    const char16_t *name;
    const char16_t *fallback;
};

inline constexpr Key TextColor{u"配色", u"文本颜色", u"8429696"};
inline constexpr Key BackgroundColor{u"配色", u"背景颜色", u"6316128"};
inline constexpr Key Angle{u"字体", u"角度", u"0"};
inline constexpr Key Underline{u"字体", u"下划线", u"假"};
inline constexpr Key Strikeout{u"字体", u"删除线", u"假"};
inline constexpr Key Italic{u"字体", u"倾斜", u"假"};
inline constexpr Key Bold{u"字体", u"加粗", u"真"};
inline constexpr Key FontSize{u"字体", u"字体大小", u"18"};
inline constexpr Key FontName{u"字体", u"字体名称", u"微软雅黑"};
inline constexpr Key HideChapterList{u"最大化", u"隐藏章节表", u"假"};

// The display settings in the order of a new file and of every save.
inline constexpr Key DisplaySettings[] = {TextColor, BackgroundColor, Angle,    Underline,
                                          Strikeout, Italic,          Bold,     FontSize,
                                          FontName,  HideChapterList};

// The reading record: the last book's path, and per book the chapter reached, keyed by
// the book's name.
inline constexpr const char16_t *ReadingRecord = u"阅读记录";
inline constexpr const char16_t *LastBook = u"上次阅读";
// Per book (keyed as in the reading record): the byte offset in the chapter of the line at
// the top of the view.
inline constexpr const char16_t *ReadingPlace = u"阅读位置";
// Keys "1" to "10": the paths of the books opened last, newest first; empty for none.
inline constexpr const char16_t *RecentBooks = u"最近阅读";

} // namespace reader::keys
