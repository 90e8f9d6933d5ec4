/*
 * Translates a "|"-separated filter for the chooser, runs it through Dialogs, and joins the picked
 * names with their folder into full paths.
 */
#include "openfiledialog.h"

#include <QDir>

namespace shell {

using namespace Qt::StringLiterals;

QString ChooserFilter(const QString &filter)
{
    const QStringList fields = filter.split(u'|');
    QStringList entries;
    for (qsizetype i = 0; i < fields.size(); i += 2) {
        const QString &description = fields[i];
        const QString pattern = i + 1 < fields.size() ? fields[i + 1] : QString();
        // "TXT文档(*.txt)" with "*.txt" stays as it is, while "Text" with "*.txt" becomes "Text
        // (*.txt)"; a last description without a pattern is kept alone.
        if (pattern.isEmpty() || description.contains(u'(' + pattern + u')'))
            entries.append(description);
        else
            entries.append(description + u" ("_s + pattern + u')');
    }
    return entries.join(u";;"_s);
}

QString OpenFileDialog(Dialogs &dialogs, const QString &title, const QString &filter,
                       const QString &folder, bool keepCurrentDirectory)
{
    const QString current = QDir::currentPath();
    const auto pick = dialogs.ChooseFiles(title, ChooserFilter(filter), folder.isEmpty() ? current : folder);
    if (!pick || pick->names.isEmpty())
        return {};
    if (!keepCurrentDirectory)
        QDir::setCurrent(current);
    // A root folder already ends in a slash, and a second one would give "//name".
    const QString prefix = pick->folder.endsWith(u'/') ? pick->folder : pick->folder + u'/';
    QStringList paths;
    for (const QString &name : pick->names)
        paths.append(prefix + name);
    return paths.join(u"\r\n"_s);
}

} // namespace shell
