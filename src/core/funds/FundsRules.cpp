#include "FundsRules.h"

namespace funds {

const QString UnknownOutcomeText =
    QStringLiteral("网络异常，无法确定操作是否成功，请查看资金记录后再操作！");

const QString WholeAmountText = QStringLiteral("转换金额须为整数，请重新输入！");

namespace {
quint64 generation = 0;
} // namespace

quint64 figuresGeneration()
{
    return generation;
}

void takeMoneyFigures(const QString &money, const QString &lockMoney)
{
    ++generation;
    currentUser.money = money;
    currentUser.lockMoney = lockMoney;
}

bool outcomeUnknown(const QString &errMsg)
{
    return errMsg == DefaultErrText;
}

void copyAccountFigures(const UserInfo &from, UserInfo &to)
{
    if (&to == &currentUser)
        ++generation;
    to.vipLevel = from.vipLevel;
    to.vipPoints = from.vipPoints;
    to.money = from.money;
    to.lockMoney = from.lockMoney;
    to.maxNumbers = from.maxNumbers;
    to.qq = from.qq;
    to.email = from.email;
    to.mobileNumber = from.mobileNumber;
    to.userType = from.userType;
    to.userState = from.userState;
    to.commission = from.commission;
}

PasswordProblem checkNewPassword(const QString &newPwd, const QString &oldPwd,
                                 const QString &repeat)
{
    const QString fresh = newPwd.trimmed();
    if (fresh.size() <= 5)
        return PasswordProblem::TooShort;
    if (fresh == oldPwd.trimmed())
        return PasswordProblem::SameAsOld;
    if (fresh != repeat.trimmed())
        return PasswordProblem::RepeatDiffers;
    return PasswordProblem::None;
}

QString passwordProblemText(PasswordProblem p)
{
    switch (p) {
    case PasswordProblem::TooShort:
        return QStringLiteral("密码长度不能少于6位！");
    case PasswordProblem::SameAsOld:
        return QStringLiteral("新密码不能和原始密码相同！");
    case PasswordProblem::RepeatDiffers:
        return QStringLiteral("重复密码和新密码不一致！");
    case PasswordProblem::None:
        break;
    }
    return {};
}

std::optional<qint64> wholeNumber(const QString &text)
{
    const QString t = text.trimmed();
    int i = 0;
    if (t.startsWith(u'+') || t.startsWith(u'-'))
        i = 1;
    if (i >= t.size())
        return std::nullopt;
    for (int k = i; k < t.size(); ++k)
        if (t.at(k) < u'0' || t.at(k) > u'9')
            return std::nullopt;
    bool ok = false;
    const qint64 v = t.toLongLong(&ok);
    return ok ? std::optional<qint64>(v) : std::nullopt;
}

qint64 wholeYuan(const QString &amount)
{
    if (const auto whole = wholeNumber(amount))
        return *whole;
    bool ok = false;
    const double v = amount.trimmed().toDouble(&ok);
    if (!ok || !(v > -1e15 && v < 1e15))
        return 0;
    return qint64(v); // the whole part: 99.99 is 99
}

QString transferInputProblem(const QString &safePwd, const QString &recipient)
{
    if (safePwd.isEmpty())
        return QStringLiteral("安全密码不能为空！！");
    if (recipient.trimmed().isEmpty())
        return QStringLiteral("收款用户不能为空！！");
    return {};
}

QString withdrawalInputProblem(const QString &safePwd, const QString &alipay)
{
    if (safePwd.isEmpty())
        return QStringLiteral("安全密码不能为空！！");
    if (alipay.trimmed().isEmpty())
        return QStringLiteral("支付宝帐号不能为空！！");
    return {};
}

ConversionInput checkConversionAmount(const QString &typed)
{
    if (typed.trimmed().isEmpty())
        return ConversionInput::Ignore;
    const auto amount = wholeNumber(typed);
    if (!amount)
        return ConversionInput::NotWhole;
    return *amount < MinCommission ? ConversionInput::TooLow : ConversionInput::Send;
}

bool orderNumberLongEnough(const QString &order)
{
    return order.trimmed().size() >= MinOrderLength;
}

bool orderKeyAccepted(QChar c)
{
    const char16_t u = c.unicode();
    // Enter, Tab, Escape and Delete come with a key text too ("\r", "\t",
    // "\x1b", "\x7f"); they are keys that act, not characters typed.
    const bool actingKey = u == 9 || u == 10 || u == 13 || u == 27 || u == 0x7f;
    return actingKey || u == 3 || u == 8 || u == 22 || u == u'.' || (u >= u'0' && u <= u'9');
}

QString siteFlag()
{
    return UserSuffix.isEmpty() ? QStringLiteral("0") : QStringLiteral("1");
}

RechargeParams rechargeParam(const QString &order, int payType)
{
    return RechargeParams{order, QString::number(payType), siteFlag()};
}

} // namespace funds
