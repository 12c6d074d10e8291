#include "RegisterDialog.h"

#include "core/service/ServiceClient.h"
#include "gui/common/FieldLabels.h"
#include "gui/common/FieldMark.h"
#include "gui/common/MessageBox.h"
#include "gui/common/UiColours.h"

#include <QComboBox>
#include <QFocusEvent>
#include <QGridLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>

RegisterDialog::RegisterDialog(QWidget *parent) : QDialog(parent)
{
    setObjectName(QStringLiteral("registerDialog"));
    setWindowTitle(QStringLiteral("注册用户"));
    setWindowFlags(Qt::Dialog | Qt::WindowCloseButtonHint | Qt::MSWindowsFixedSizeDialogHint);
    setFixedSize(334, 387);

    auto *grid = new QGridLayout(this);
    grid->setColumnStretch(1, 1);
    int row = 0;
    auto addField = [&](QLineEdit *&field, const char *name, const QString &label, bool secret) {
        field = new QLineEdit;
        field->setObjectName(QLatin1String(name));
        if (secret)
            field->setEchoMode(QLineEdit::Password);
        auto *mark = new QLabel;
        mark->setFixedSize(16, 16);
        m_marks.insert(field, mark);
        m_tags.insert(field, 0);
        field->installEventFilter(this);
        grid->addWidget(new QLabel(label), row, 0, Qt::AlignRight);
        grid->addWidget(field, row, 1);
        grid->addWidget(mark, row, 2);
        ++row;
    };
    addField(m_newUserEdit, "newUserEdit", QStringLiteral("用户名:"), false);
    addField(m_newUserPasswordEdit, "newUserPasswordEdit", QStringLiteral("密码:"), true);
    addField(m_passwordRepeatEdit, "passwordRepeatEdit", QStringLiteral("确认密码:"), true);
    addField(m_safePasswordEdit, "safePasswordEdit", QStringLiteral("安全密码:"), true);
    addField(m_safePasswordRepeatEdit, "safePasswordRepeatEdit", QStringLiteral("确认密码:"), true);
    addField(m_qqEdit, "qqEdit", QStringLiteral("QQ号码:"), false);
    addField(m_mobileEdit, "mobileEdit", QStringLiteral("手机号码:"), false);
    addField(m_emailEdit, "emailEdit", QStringLiteral("E-Mail:"), false);

    // The account type and the registration-code row are not offered.
    m_userTypeCombo = new QComboBox(this);
    m_userTypeCombo->setObjectName(QStringLiteral("userTypeCombo"));
    m_userTypeCombo->addItems({QStringLiteral("普通用户"), QStringLiteral("码        商")});
    m_userTypeCombo->setCurrentIndex(0);
    m_userTypeCombo->hide();
    m_captchaImageLabel = new QLabel(this);
    m_captchaImageLabel->setObjectName(QStringLiteral("captchaImageLabel"));
    m_captchaImageLabel->hide();
    m_captchaEdit = new QLineEdit(this);
    m_captchaEdit->setObjectName(QStringLiteral("captchaEdit"));
    m_captchaEdit->hide();

    m_tipLabel = new QLabel;
    m_tipLabel->setObjectName(QStringLiteral("tipLabel"));
    // It may show the service's refusal of the name: never markup.
    m_tipLabel->setTextFormat(Qt::PlainText);
    m_tipLabel->setStyleSheet(UiColours::textStyle(UiColours::alert()));
    m_tipLabel->setWordWrap(true);
    m_tipLabel->setMinimumHeight(40);
    grid->addWidget(m_tipLabel, row++, 0, 1, 3);
    m_submitButton = new QPushButton(QStringLiteral("提交注册"));
    m_submitButton->setObjectName(QStringLiteral("submitButton"));
    grid->addWidget(m_submitButton, row++, 0, 1, 3, Qt::AlignHCenter);
    connect(m_submitButton, &QPushButton::clicked, this, &RegisterDialog::submit);
    // Screen readers name each field after the label in front of it.
    labelFields(this);
}

QString RegisterDialog::userName() const
{
    return m_newUserEdit->text();
}

QString RegisterDialog::password() const
{
    return m_newUserPasswordEdit->text();
}

bool RegisterDialog::eventFilter(QObject *obj, QEvent *e)
{
    // A field is checked when the user leaves it, not when another window
    // (the wait form, a message box) takes the focus for a moment.
    if (e->type() == QEvent::FocusOut) {
        const Qt::FocusReason why = static_cast<QFocusEvent *>(e)->reason();
        if (why != Qt::ActiveWindowFocusReason && why != Qt::PopupFocusReason) {
            if (obj == m_newUserEdit)
                checkUserName();
            else if (obj == m_newUserPasswordEdit || obj == m_safePasswordEdit)
                checkPassword(static_cast<QLineEdit *>(obj));
            else if (obj == m_passwordRepeatEdit)
                checkPasswordRepeat();
            else if (obj == m_safePasswordRepeatEdit)
                checkSafePasswordRepeat();
            else if (obj == m_qqEdit)
                checkQQNumber();
            else if (obj == m_mobileEdit)
                checkMobile();
            else if (obj == m_emailEdit)
                checkEmail();
        }
    }
    return QDialog::eventFilter(obj, e);
}

void RegisterDialog::complain(const QString &tip)
{
    m_tipLabel->setText(tip);
}

void RegisterDialog::markField(QLineEdit *field, bool valid)
{
    m_tags[field] = valid ? 1 : 0;
    if (QLabel *mark = m_marks.value(field))
        mark->setPixmap(markPixmap(valid));
}

void RegisterDialog::checkUserName()
{
    bool valid = false;
    if (m_newUserEdit->text().trimmed().size() < 6) {
        complain(QStringLiteral("用户名长度最少为6位"));
    } else if (!serviceClient->isUserNameFree(m_newUserEdit->text())) {
        complain(serviceClient->errorMessage);
    } else {
        valid = true;
    }
    markField(m_newUserEdit, valid);
}

void RegisterDialog::checkPassword(QLineEdit *field)
{
    const qsizetype n = field->text().trimmed().size();
    const bool valid = n >= 6 && n <= 12;
    if (!valid)
        complain(QStringLiteral("密码长度必须为6-12位"));
    markField(field, valid);
}

void RegisterDialog::checkPasswordRepeat()
{
    const bool valid = m_passwordRepeatEdit->text() == m_newUserPasswordEdit->text();
    if (!valid)
        complain(QStringLiteral("两次密码不一致"));
    markField(m_passwordRepeatEdit, valid);
}

void RegisterDialog::checkSafePasswordRepeat()
{
    const bool valid = m_safePasswordRepeatEdit->text() == m_safePasswordEdit->text();
    if (!valid)
        complain(QStringLiteral("两次密码不一致"));
    markField(m_safePasswordRepeatEdit, valid);
}

void RegisterDialog::checkQQNumber()
{
    const qsizetype n = m_qqEdit->text().trimmed().size();
    const bool valid = n >= 5 && n <= 11;
    if (!valid)
        complain(QStringLiteral("QQ号码不正确"));
    markField(m_qqEdit, valid);
}

void RegisterDialog::checkMobile()
{
    const bool valid = m_mobileEdit->text().trimmed().size() == 11;
    if (!valid)
        complain(QStringLiteral("手机号码不正确"));
    markField(m_mobileEdit, valid);
}

void RegisterDialog::checkEmail()
{
    const bool valid = m_emailEdit->text().indexOf(QLatin1Char('@')) >= 1;
    if (!valid)
        complain(
            QStringLiteral("邮箱格式不正确\r\n* 邮箱必须输入，它是忘记密码时找回密码的重要方式"));
    markField(m_emailEdit, valid);
}

void RegisterDialog::submit()
{
    const std::pair<QLineEdit *, const char16_t *> order[] = {
        {m_newUserEdit, u"用户名格式错误"},
        {m_newUserPasswordEdit, u"密码格式错误"},
        {m_passwordRepeatEdit, u"二次密码不正确"},
        {m_safePasswordEdit, u"安全密码格式错误"},
        {m_safePasswordRepeatEdit, u"二次安全密码不正确"},
        {m_emailEdit, u"邮箱格式不正确"},
    };
    for (const auto &[field, tip] : order) {
        if (tagOf(field) != 1) {
            complain(QString::fromUtf16(tip));
            field->setFocus();
            return;
        }
    }
    RegistrationParams reg;
    reg.userType = m_userTypeCombo->currentIndex();
    reg.userName = m_newUserEdit->text() + UserSuffix;
    reg.password = m_newUserPasswordEdit->text();
    reg.safePassword = m_safePasswordEdit->text();
    reg.email = m_emailEdit->text();
    reg.qq = m_qqEdit->text();
    reg.phone = m_mobileEdit->text();
    reg.captcha = m_captchaEdit->text();
    if (serviceClient->registerUser(reg)) {
        showTip(QStringLiteral("恭喜您，注册用户成功！"), true, 1000);
        done(Registered);
    } else {
        showTip(serviceClient->errorMessage, true, 1000);
    }
}
