#include "RecordKinds.h"

#include "core/settings/InterfaceLanguage.h"

#include <QLocale>
#include <QTimeZone>

namespace records {

CodeCmdType commandOf(RecordKind kind)
{
    switch (kind) {
    case RecordKind::Sms:
        return CodeCmdType::GetMsgRecord;
    case RecordKind::Spend:
        return CodeCmdType::MySpend;
    case RecordKind::Deposit:
        return CodeCmdType::Deposit;
    case RecordKind::Commission:
        return CodeCmdType::CarPer;
    case RecordKind::Withdrawal:
        return CodeCmdType::WithDraw;
    case RecordKind::DownlineCut:
        break;
    }
    return CodeCmdType::GetMyPer;
}

QString captionOf(RecordKind kind)
{
    switch (kind) {
    case RecordKind::Sms:
        return QStringLiteral("短信记录查询");
    case RecordKind::Spend:
        return QStringLiteral("消费记录查询");
    case RecordKind::Deposit:
        return QStringLiteral("充值记录查询");
    case RecordKind::Commission:
        return QStringLiteral("消费分成查询");
    case RecordKind::Withdrawal:
        return QStringLiteral("提成记录查询");
    case RecordKind::DownlineCut:
        break;
    }
    return QStringLiteral("下线分成查询");
}

QStringList headersOf(RecordKind kind)
{
    switch (kind) {
    case RecordKind::Sms:
        return {QStringLiteral("接收号码"), QStringLiteral("短信内容"), QStringLiteral("项目名称"),
                QStringLiteral("获取时间")};
    case RecordKind::Spend:
        return {QStringLiteral("项目名称"), QStringLiteral("交易额"), QStringLiteral("交易时间"),
                QStringLiteral("备注")};
    case RecordKind::Deposit:
        return {QStringLiteral("充值订单号"), QStringLiteral("充值帐户名"),
                QStringLiteral("充值金额"), QStringLiteral("充值时间")};
    case RecordKind::Commission:
        return {QStringLiteral("项目名称"), QStringLiteral("分成金额"), QStringLiteral("交易时间"),
                QStringLiteral("关联号码")};
    case RecordKind::Withdrawal:
        return {QStringLiteral("提现金额"), QStringLiteral("申请时间"), QStringLiteral("提现帐号"),
                QStringLiteral("提现状态"), QStringLiteral("完成时间"), QStringLiteral(" 备  注 ")};
    case RecordKind::DownlineCut:
        break;
    }
    return {QStringLiteral("分成金额"), QStringLiteral("交易时间")};
}

QStringList cellsOf(RecordKind kind, const MoneyRecord &r)
{
    switch (kind) {
    case RecordKind::Sms:
        return {r.number, r.sms, r.smsProjectName, recordDateText(r.addTime)};
    case RecordKind::Spend:
        return {r.projectName, r.price, recordDateText(r.addTime), r.info};
    case RecordKind::Deposit:
        return {r.orderNo, r.name, r.money, recordDateText(r.addDate)};
    case RecordKind::Commission:
        return {r.projectName, r.credit, recordDateText(r.addTime), r.number};
    case RecordKind::Withdrawal: {
        const QString done = r.reviewState == QStringLiteral("待审核")
                                 ? QStringLiteral("未完成")
                                 : recordDateText(r.reviewDate);
        return {r.money, recordDateText(r.createDate), r.alipayName, r.reviewState, done, r.info};
    }
    case RecordKind::DownlineCut:
        break;
    }
    return {r.credit, recordDateText(r.createDate)};
}

QString localeDateTimeText(const QDateTime &t)
{
    const QLocale locale = interfaceLocale();
    QString text = locale.toString(t.date(), QLocale::ShortFormat);
    if (t.time() != QTime(0, 0)) {
        // The long format ends in the zone's name; these are wall-clock
        // times, shown without one.
        QString format = locale.timeFormat(QLocale::LongFormat);
        format.remove(QLatin1Char('t'));
        text += QLatin1Char(' ') + locale.toString(t.time(), format.simplified());
    }
    return text;
}

QString recordDateText(const QString &millis)
{
    bool ok = false;
    const qint64 ms = millis.trimmed().toLongLong(&ok);
    if (!ok)
        return {};
    // Division truncates toward zero, as the seconds are cut, not rounded.
    const qint64 seconds = ms / 1000;
    const QDateTime utc = QDateTime::fromSecsSinceEpoch(seconds, QTimeZone::utc());
    return localeDateTimeText(QDateTime(utc.date(), utc.time()));
}

PageQueryParams queryOf(RecordKind kind, int page, bool allData, const QDateTime &from,
                        const QDateTime &to, const QString &keywords)
{
    PageQueryParams p;
    p.pageNo = QString::number(page);
    p.size = QString::number(PageSize);
    if (kind == RecordKind::Sms) {
        if (!allData) {
            p.startTime = localeDateTimeText(from);
            p.endTime = localeDateTimeText(to);
        }
        p.keywords = keywords;
    }
    return p;
}

int pageCount(int total)
{
    return total <= 0 ? 0 : (total + PageSize - 1) / PageSize;
}

Pager pagerFor(int page, int total)
{
    const int pages = pageCount(total);
    Pager p;
    p.firstEnabled = p.beforeEnabled = page != 1;
    p.nextEnabled = p.endEnabled = page != pages;
    p.countText = QStringLiteral("页数 %1/%2 共%3条记录").arg(page).arg(pages).arg(total);
    return p;
}

} // namespace records
