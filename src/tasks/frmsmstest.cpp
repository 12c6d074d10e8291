#include "frmsmstest.h"

#include "tasks/structutil.h"

#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QVBoxLayout>

Tfmsmstest::Tfmsmstest(QWidget *parent) : QDialog(parent)
{
    setObjectName(QStringLiteral("fmsmstest"));
    setWindowTitle(QStringLiteral("验证码提取测试"));
    setWindowFlags(Qt::Dialog | Qt::WindowCloseButtonHint | Qt::MSWindowsFixedSizeDialogHint);
    resize(322, 180);
    auto *v = new QVBoxLayout(this);
    v->addWidget(new QLabel(QStringLiteral("短信内容：")));
    Memo1 = new QPlainTextEdit;
    Memo1->setObjectName(QStringLiteral("Memo1"));
    Memo1->setPlainText(QStringLiteral("【测试短信】336054（注册验证码），请在20分钟内\n完成注册。如非本人操作，请忽略。"));
    v->addWidget(Memo1);
    auto *row = new QHBoxLayout;
    Label2 = new QLabel(QStringLiteral("提取结果：未知"));
    Label2->setObjectName(QStringLiteral("Label2"));
    Label2->setTextFormat(Qt::PlainText);
    btnok = new QPushButton(QStringLiteral("测试设置"));
    btnok->setObjectName(QStringLiteral("btnok"));
    btnexit = new QPushButton(QStringLiteral("关    闭"));
    btnexit->setObjectName(QStringLiteral("btnexit"));
    btnexit->hide();
    row->addWidget(Label2, 1);
    row->addWidget(btnok);
    row->addWidget(btnexit);
    v->addLayout(row);
    connect(btnok, &QPushButton::clicked, this, &Tfmsmstest::btnokClick);
    connect(btnexit, &QPushButton::clicked, this, &QDialog::close);
}

void Tfmsmstest::btnokClick()
{
    KeyStr.replace(QStringLiteral("，"), QStringLiteral(","));
    // The test extracts with settings of its own: the running tasks keep
    // extracting with the saved ones meanwhile.
    TSysInfo trial;
    trial.setGetKey(KeyStr);
    trial.CodeType = qint8(KeyType);
    Label2->setText(QStringLiteral("提取结果：") + trial.GetCodeBySms(Memo1->toPlainText().trimmed()));
}
