#include "RegisterDialog.h"

#include "gui/common/FieldLabels.h"
#include "gui/common/FieldMark.h"
#include "gui/common/MessageBox.h"
#include "gui/common/UiColours.h"
#include "core/service/ServiceClient.h"

#include <QComboBox>
#include <QFocusEvent>
#include <QGridLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>

TfmReg::TfmReg(QWidget *parent) : QDialog(parent)
{
    setObjectName(QStringLiteral("fmReg"));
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
    addField(edtuser, "edtuser", QStringLiteral("用户名:"), false);
    addField(edtPwd, "edtPwd", QStringLiteral("密码:"), true);
    addField(edtrePwd, "edtrePwd", QStringLiteral("确认密码:"), true);
    addField(edtSePwd, "edtSePwd", QStringLiteral("安全密码:"), true);
    addField(edtreSePwd, "edtreSePwd", QStringLiteral("确认密码:"), true);
    addField(edtQQnum, "edtQQnum", QStringLiteral("QQ号码:"), false);
    addField(edtMob, "edtMob", QStringLiteral("手机号码:"), false);
    addField(edtEmail, "edtEmail", QStringLiteral("E-Mail:"), false);

    // The account type and the registration-code row are not offered.
    userTypeBox = new QComboBox(this);
    userTypeBox->setObjectName(QStringLiteral("CbbType"));
    userTypeBox->addItems({QStringLiteral("普通用户"), QStringLiteral("码        商")});
    userTypeBox->setCurrentIndex(0);
    userTypeBox->hide();
    codeImage = new QLabel(this);
    codeImage->setObjectName(QStringLiteral("imgCode"));
    codeImage->hide();
    edtCode = new QLineEdit(this);
    edtCode->setObjectName(QStringLiteral("edtCode"));
    edtCode->hide();

    lbTip = new QLabel;
    lbTip->setObjectName(QStringLiteral("lbTip"));
    // It may show the service's refusal of the name: never markup.
    lbTip->setTextFormat(Qt::PlainText);
    lbTip->setStyleSheet(UiColours::textStyle(UiColours::alert()));
    lbTip->setWordWrap(true);
    lbTip->setMinimumHeight(40);
    grid->addWidget(lbTip, row++, 0, 1, 3);
    btnOk = new QPushButton(QStringLiteral("提交注册"));
    btnOk->setObjectName(QStringLiteral("btnOk"));
    grid->addWidget(btnOk, row++, 0, 1, 3, Qt::AlignHCenter);
    connect(btnOk, &QPushButton::clicked, this, &TfmReg::submit);
    // Screen readers name each field after the label in front of it.
    labelFields(this);
}

QString TfmReg::userName() const
{
    return edtuser->text();
}

QString TfmReg::password() const
{
    return edtPwd->text();
}

bool TfmReg::eventFilter(QObject *obj, QEvent *e)
{
    // A field is checked when the user leaves it, not when another window
    // (the wait form, a message box) takes the focus for a moment.
    if (e->type() == QEvent::FocusOut) {
        const Qt::FocusReason why = static_cast<QFocusEvent *>(e)->reason();
        if (why != Qt::ActiveWindowFocusReason && why != Qt::PopupFocusReason) {
            if (obj == edtuser)
                checkUserName();
            else if (obj == edtPwd || obj == edtSePwd)
                checkPassword(static_cast<QLineEdit *>(obj));
            else if (obj == edtrePwd)
                checkPasswordRepeat();
            else if (obj == edtreSePwd)
                checkSafePasswordRepeat();
            else if (obj == edtQQnum)
                checkQQNumber();
            else if (obj == edtMob)
                checkMobile();
            else if (obj == edtEmail)
                checkEmail();
        }
    }
    return QDialog::eventFilter(obj, e);
}

void TfmReg::complain(const QString &tip)
{
    lbTip->setText(tip);
}

void TfmReg::MarkField(QLineEdit *field, bool valid)
{
    m_tags[field] = valid ? 1 : 0;
    if (QLabel *mark = m_marks.value(field))
        mark->setPixmap(markPixmap(valid));
}

void TfmReg::checkUserName()
{
    bool valid = false;
    if (edtuser->text().trimmed().size() < 6) {
        complain(QStringLiteral("用户名长度最少为6位"));
    } else if (!CodeClient->CheckNames(edtuser->text())) {
        complain(CodeClient->CodeErrMsg);
    } else {
        valid = true;
    }
    MarkField(edtuser, valid);
}

void TfmReg::checkPassword(QLineEdit *field)
{
    const qsizetype n = field->text().trimmed().size();
    const bool valid = n >= 6 && n <= 12;
    if (!valid)
        complain(QStringLiteral("密码长度必须为6-12位"));
    MarkField(field, valid);
}

void TfmReg::checkPasswordRepeat()
{
    const bool valid = edtrePwd->text() == edtPwd->text();
    if (!valid)
        complain(QStringLiteral("两次密码不一致"));
    MarkField(edtrePwd, valid);
}

void TfmReg::checkSafePasswordRepeat()
{
    const bool valid = edtreSePwd->text() == edtSePwd->text();
    if (!valid)
        complain(QStringLiteral("两次密码不一致"));
    MarkField(edtreSePwd, valid);
}

void TfmReg::checkQQNumber()
{
    const qsizetype n = edtQQnum->text().trimmed().size();
    const bool valid = n >= 5 && n <= 11;
    if (!valid)
        complain(QStringLiteral("QQ号码不正确"));
    MarkField(edtQQnum, valid);
}

void TfmReg::checkMobile()
{
    const bool valid = edtMob->text().trimmed().size() == 11;
    if (!valid)
        complain(QStringLiteral("手机号码不正确"));
    MarkField(edtMob, valid);
}

void TfmReg::checkEmail()
{
    const bool valid = edtEmail->text().indexOf(QLatin1Char('@')) >= 1;
    if (!valid)
        complain(
            QStringLiteral("邮箱格式不正确\r\n* 邮箱必须输入，它是忘记密码时找回密码的重要方式"));
    MarkField(edtEmail, valid);
}

void TfmReg::submit()
{
    const std::pair<QLineEdit *, const char16_t *> order[] = {
        {edtuser, u"用户名格式错误"},        {edtPwd, u"密码格式错误"},
        {edtrePwd, u"二次密码不正确"},       {edtSePwd, u"安全密码格式错误"},
        {edtreSePwd, u"二次安全密码不正确"}, {edtEmail, u"邮箱格式不正确"},
    };
    for (const auto &[field, tip] : order) {
        if (tagOf(field) != 1) {
            complain(QString::fromUtf16(tip));
            field->setFocus();
            return;
        }
    }
    tRegInfo reg;
    reg.usertype = userTypeBox->currentIndex();
    reg.username = edtuser->text() + UserSuffix;
    reg.pwd = edtPwd->text();
    reg.safepwd = edtSePwd->text();
    reg.email = edtEmail->text();
    reg.qq = edtQQnum->text();
    reg.phone = edtMob->text();
    reg.regcode = edtCode->text();
    if (CodeClient->RegUser(reg)) {
        ShowTip(QStringLiteral("恭喜您，注册用户成功！"), true, 1000);
        done(Registered);
    } else {
        ShowTip(CodeClient->CodeErrMsg, true, 1000);
    }
}
