#pragma once

// The checks and texts of the account and funds pages that need no window:
// password changes, the transfer and withdrawal dialogs, commission
// conversion and the recharge order number.

#include "core/service/ServiceClient.h"

#include <QString>
#include <optional>

namespace funds {

// Smallest commission a withdrawal or a conversion may start from.
constexpr qint64 MinCommission = 100;
// Shortest order number the recharge page sends.
constexpr int MinOrderLength = 20;
// Largest amount the transfer and withdrawal dialogs take (five digits).
constexpr int MaxAmount = 99999;

// Said when a request that moves money got no usable reply: it may have been
// carried out, so it must not simply be sent again.
extern const QString UnknownOutcomeText;
// Said when a conversion amount is not a whole number.
extern const QString WholeAmountText;
// True when a failed money request left the text that stands for "no usable
// reply" (nothing, a reply that could not be read, or a status the client
// does not know): the service may have carried it out.
bool outcomeUnknown(const QString &errMsg);

// Copies the account figures that fetchUserInfo reads into `to`; name,
// password and login flags stay. The copy is made whatever `from` holds, so
// a failed read empties the figures.
void copyAccountFigures(const UserInfo &from, UserInfo &to);
// Takes the balance and locked amount a rental or release reply carries.
void takeMoneyFigures(const QString &money, const QString &lockMoney);
// Counts the writes of the account figures: a fetch sent before the last
// write may carry older figures than those shown.
quint64 figuresGeneration();

// What is wrong with a new password before anything is sent; empty when it
// may be sent. Compared trimmed, as the service stores them.
enum class PasswordProblem { None, TooShort, SameAsOld, RepeatDiffers };
PasswordProblem checkNewPassword(const QString &newPwd, const QString &oldPwd,
                                 const QString &repeat);
QString passwordProblemText(PasswordProblem p);

// A whole number as typed (blanks around it allowed, an optional sign);
// nothing for anything else, "150.5" and "abc" included.
std::optional<qint64> wholeNumber(const QString &text);

// The commission balance as a whole number of yuan. The service writes
// amounts with decimals ("300.00"): the whole part counts, so 99.99 is below
// 100. An unreadable balance counts as 0.
qint64 wholeYuan(const QString &amount);

// The transfer dialog's input: the safe password is checked first. Empty
// when the dialog may close with its confirm result.
QString transferInputProblem(const QString &safePwd, const QString &recipient);
// The withdrawal dialog's input, safe password first.
QString withdrawalInputProblem(const QString &safePwd, const QString &alipay);

// What the conversion input box's answer comes to: nothing typed is ignored,
// text that is not a whole number ("150.5", full-width digits) is refused.
enum class ConversionInput { Ignore, NotWhole, TooLow, Send };
ConversionInput checkConversionAmount(const QString &typed);

// True when the recharge order number is long enough to be sent; blanks
// around it do not count.
bool orderNumberLongEnough(const QString &order);
// The characters the order-number field takes from the keyboard: digits,
// ".", Backspace, Ctrl+C and Ctrl+V; Enter, Tab, Escape and Delete always
// pass.
bool orderKeyAccepted(QChar c);
// "1" when account names carry a suffix ("@1"), which selects the service's
// payment accounts and order lookup of that site; "0" otherwise.
QString siteFlag();
RechargeParams rechargeParam(const QString &order, int payType);

} // namespace funds
