#include "ExtractionTestDialog.h"

#include "core/tasks/CodeRules.h"

#include <QCheckBox>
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
    auto *smsLabel = new QLabel(QStringLiteral("短信内容："));
    smsLabel->setObjectName(QStringLiteral("Label1"));
    v->addWidget(smsLabel);
    smsEdit = new QPlainTextEdit;
    smsEdit->setObjectName(QStringLiteral("Memo1"));
    smsEdit->setPlainText(QStringLiteral(
        "【测试短信】336054（注册验证码），请在20分钟内\n完成注册。如非本人操作，请忽略。"));
    v->addWidget(smsEdit);
    auto *row = new QHBoxLayout;
    resultLabel = new QLabel(QStringLiteral("提取结果：未知"));
    resultLabel->setObjectName(QStringLiteral("Label2"));
    resultLabel->setTextFormat(Qt::PlainText);
    smartCheck = new QCheckBox(QStringLiteral("智能提取"));
    smartCheck->setObjectName(QStringLiteral("chksmart"));
    testButton = new QPushButton(QStringLiteral("测试设置"));
    testButton->setObjectName(QStringLiteral("btnok"));
    closeButton = new QPushButton(QStringLiteral("关    闭"));
    closeButton->setObjectName(QStringLiteral("btnexit"));
    closeButton->hide();
    row->addWidget(resultLabel, 1);
    row->addWidget(smartCheck);
    row->addWidget(testButton);
    row->addWidget(closeButton);
    v->addLayout(row);
    connect(testButton, &QPushButton::clicked, this, &Tfmsmstest::runTest);
    connect(closeButton, &QPushButton::clicked, this, &QDialog::close);
}

void Tfmsmstest::runTest()
{
    KeyStr.replace(QStringLiteral("，"), QStringLiteral(","));
    // The test extracts with settings of its own: the running tasks keep
    // extracting with the saved ones meanwhile.
    TSysInfo trial;
    trial.setGetKey(KeyStr);
    trial.CodeType = qint8(KeyType);
    trial.SmartCode = smartCheck->isChecked();
    resultLabel->setText(QStringLiteral("提取结果：") +
                         trial.ExtractCode(smsEdit->toPlainText().trimmed()));
}

bool Tfmsmstest::keySmart() const
{
    return smartCheck->isChecked();
}

void Tfmsmstest::setKeySmart(bool on)
{
    smartCheck->setChecked(on);
}
