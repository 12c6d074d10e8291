#include "ProjectLists.h"

#include <QStringList>

namespace projects {

const QString CollectedText = QStringLiteral("已收藏");
const QString JoinedText = QStringLiteral("已加入");

int pageCount(qint64 total, int pageSize)
{
    if (total <= 0 || pageSize <= 0)
        return 0;
    return int((total + pageSize - 1) / pageSize);
}

PagingLinks pagingLinks(int page, int pages)
{
    return {page > 1, page < pages};
}

int clampPage(int page, int pages)
{
    return qMax(1, qMin(page, pages));
}

int pageToRetry(int asked, qint64 total, int rowsReturned, int pageSize)
{
    const int pages = pageCount(total, pageSize);
    if (rowsReturned > 0 || pages < 1 || asked <= pages)
        return 0;
    return pages;
}

QString collectedText(const QString &isCollect)
{
    return isCollected(isCollect) ? CollectedText : QStringLiteral("未收藏");
}

bool isCollected(const QString &isCollect)
{
    bool ok = false;
    return isCollect.trimmed().toInt(&ok) == 1 && ok;
}

QString yesNoText(const QString &flag)
{
    return flag == QLatin1String("0") ? QStringLiteral("否") : QStringLiteral("是");
}

QString joinedText(const QString &isAdd)
{
    return isAdd == QLatin1String("0") ? QStringLiteral("未加入") : JoinedText;
}

RowColour projectRowColour(const QString &collected, const QString &state)
{
    if (state != QStringLiteral("正常"))
        return RowColour::NotNormal;
    if (collected == CollectedText)
        return RowColour::Collected;
    return RowColour::Plain;
}

FieldCheck checkAddProjectField(AddProjectField field, const QString &text, double value)
{
    const bool blank = text.trimmed().isEmpty();
    switch (field) {
    case AddProjectField::Name:
        if (blank)
            return {false, QStringLiteral("项目名称不能为空！")};
        // The field takes a longer paste whole and says so here, rather
        // than cut it without a word.
        if (text.size() > MaxProjectName)
            return {false, QStringLiteral("项目名称不能超过%1个字符！").arg(MaxProjectName)};
        break;
    case AddProjectField::Address:
        if (blank)
            return {false, QStringLiteral("项目网址不能为空！")};
        if (text.size() > MaxProjectAddress)
            return {false, QStringLiteral("项目网址不能超过%1个字符！").arg(MaxProjectAddress)};
        break;
    case AddProjectField::UseCount:
        if (value <= 0)
            return {false, QStringLiteral("使用次数必须大于0")};
        break;
    case AddProjectField::Price:
        if (value < 0.1 - 1e-9)
            return {false, QString()};
        break;
    case AddProjectField::Content:
        if (blank)
            return {false, QStringLiteral("短信内容不能为空！")};
        break;
    case AddProjectField::ReceivingNumbers:
        if (blank)
            return {false, QStringLiteral("接收号码不能为空！")};
        break;
    }
    return {};
}

QString receivingNumbers(const QString &lines)
{
    QStringList out;
    for (const QString &line : lines.split(QLatin1Char('\n')))
        if (!line.trimmed().isEmpty())
            out << line.trimmed();
    return out.join(QLatin1Char(','));
}

} // namespace projects
