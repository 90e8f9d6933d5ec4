#pragma once

#include <QByteArray>
#include <QtGlobal>

#include <variant>

namespace reader {

// The display settings as values, one field per key of the settings file.
struct DisplayValues
{
    quint32 textColor = 0;
    quint32 backgroundColor = 0;
    int angle = 0;
    bool underline = false;
    bool strikeout = false;
    bool italic = false;
    bool bold = false;
    int fontSize = 0;
    QByteArray fontName;
    bool hideChapterList = false;
};

} // namespace reader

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

// A display setting: its key and the field that holds its value. The field's type is the
// key's rule: numbers are decimal text, booleans "真" or "假", text stands as it is.
struct Setting
{
    Key key;
    std::variant<quint32 DisplayValues::*, int DisplayValues::*, bool DisplayValues::*, QByteArray DisplayValues::*> field;
};

// The display settings in the order of a new file and of every save; loading and saving
// both walk this table.
inline const Setting DisplaySettings[] = {
    {TextColor, &DisplayValues::textColor},     {BackgroundColor, &DisplayValues::backgroundColor},
    {Angle, &DisplayValues::angle},             {Underline, &DisplayValues::underline},
    {Strikeout, &DisplayValues::strikeout},     {Italic, &DisplayValues::italic},
    {Bold, &DisplayValues::bold},               {FontSize, &DisplayValues::fontSize},
    {FontName, &DisplayValues::fontName},       {HideChapterList, &DisplayValues::hideChapterList},
};

// The page layout, for every book: the text column's side margins and widest line in pixels
// (0: no limit), the line spacing in percent of a line's height (100 to 300), blank lines
// between paragraphs, and full-width spaces before a paragraph that has no indent. Applied at
// once when changed.
inline constexpr Key LayoutSideMargin{u"版式", u"边距", u"4"};
inline constexpr Key LayoutMaxLineWidth{u"版式", u"最大行宽", u"0"};
inline constexpr Key LayoutLineSpacing{u"版式", u"行距", u"100"};
inline constexpr Key LayoutParagraphGap{u"版式", u"段间距", u"0"};
inline constexpr Key LayoutIndent{u"版式", u"首行缩进", u"0"};

// The reading theme chosen last (its name, as the 主题 menu shows it), put over the stored
// colours when the window first shows; empty when the colours are the reader's own.
inline constexpr Key ThemeName{u"主题", u"名称", u""};

// Whether the status line under the text stays shown in full screen (F11 or "全屏").
inline constexpr Key StatusInFullScreen{u"状态行", u"全屏时显示", u"真"};

// The window's place and size when it was last closed (section of its own; a missing or
// broken value leaves the window where it would open without one).
inline constexpr Key WindowLeft{u"窗口", u"左", u""};
inline constexpr Key WindowTop{u"窗口", u"上", u""};
inline constexpr Key WindowWidth{u"窗口", u"宽", u""};
inline constexpr Key WindowHeight{u"窗口", u"高", u""};
inline constexpr Key WindowMaximized{u"窗口", u"最大化", u"假"};
// The chapter list's width in pixels, as the bar between it and the text was dragged to.
inline constexpr Key ChapterListWidth{u"窗口", u"章节表宽", u"300"};

// The reading record: the last book's path, and per book the chapter reached, keyed by
// the book's name.
inline constexpr const char16_t *ReadingRecord = u"阅读记录";
inline constexpr const char16_t *LastBook = u"上次阅读";
// Per book (keyed as in the reading record): the byte offset in the chapter of the line at
// the top of the view.
inline constexpr const char16_t *ReadingPlace = u"阅读位置";
// Per book (keyed as in the reading record): "开" or "关" to join hard-wrapped lines or not;
// no key (or anything else) leaves it to the book's look.
inline constexpr const char16_t *Reflow = u"断行合并";
// Per book: "s2t" or "t2s" to show the text converted between simplified and traditional.
inline constexpr const char16_t *Script = u"简繁转换";
// Per book: "开" to leave out lines that stand in many chapters.
inline constexpr const char16_t *HideRepeated = u"隐藏重复行";
// Cleaning rules for every book: "规则数", "规则_k", "替换_k" (core/cleaningrulesfile.h); a
// book's own rules are kept in its cache folder.
inline constexpr const char16_t *Cleaning = u"净化";
// Keys "1" to "10": the paths of the books opened last, newest first; empty for none.
inline constexpr const char16_t *RecentBooks = u"最近阅读";
// The place read to, kept while reading whatever the close question is answered. Per book
// (keyed as in the reading record): "chapter,offset", the chapter as the reading record holds
// it and the byte offset of the line at the top of the view; ",否" follows when the reader
// declined to save the record there, so the place is offered rather than taken. Key
// "上次阅读" holds the path of the book read last. A broken value is as none.
inline constexpr const char16_t *KeptPlace = u"自动位置";
// The close question's answer the reader asked to be remembered: "是" saves the record
// without asking, "否" leaves it; anything else asks.
inline constexpr Key CloseAnswer{u"关闭询问", u"不再询问", u""};

// Reading aloud and auto-scroll, for every book (section of its own). 引擎: "系统" speaks
// through the system's text-to-speech (speech-dispatcher), "外部" through the command line in
// 命令 ("{text}" where the sentence goes as one argument, else it is given on standard input).
// 语音: the system voice's name (empty: the first Chinese one). 语速 and 音调: -10 to 10.
// 滚屏速度: lines per minute of auto-scroll, 1 to 600.
inline constexpr Key AloudEngine{u"朗读", u"引擎", u"系统"};
inline constexpr Key AloudCommand{u"朗读", u"命令", u"espeak-ng -v cmn {text}"};
inline constexpr Key AloudVoice{u"朗读", u"语音", u""};
inline constexpr Key AloudRate{u"朗读", u"语速", u"0"};
inline constexpr Key AloudPitch{u"朗读", u"音调", u"0"};
inline constexpr Key AutoScrollSpeed{u"朗读", u"滚屏速度", u"20"};

} // namespace reader::keys
