#include "ExtractionTestDialog.h"

#include "core/tasks/CodeRules.h"

#include <QCheckBox>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QVBoxLayout>

ExtractionTestDialog::ExtractionTestDialog(QWidget *parent) : QDialog(parent)
{
    setObjectName(QStringLiteral("extractionTestDialog"));
    setWindowTitle(QStringLiteral("验证码提取测试"));
    setWindowFlags(Qt::Dialog | Qt::WindowCloseButtonHint | Qt::MSWindowsFixedSizeDialogHint);
    resize(322, 180);
    auto *v = new QVBoxLayout(this);
    auto *smsLabel = new QLabel(QStringLiteral("短信内容："));
    smsLabel->setObjectName(QStringLiteral("smsLabel"));
    v->addWidget(smsLabel);
    m_smsEdit = new QPlainTextEdit;
    m_smsEdit->setObjectName(QStringLiteral("smsEdit"));
    m_smsEdit->setPlainText(QStringLiteral(
        "【测试短信】336054（注册验证码），请在20分钟内\n完成注册。如非本人操作，请忽略。"));
    v->addWidget(m_smsEdit);
    auto *row = new QHBoxLayout;
    m_resultLabel = new QLabel(QStringLiteral("提取结果：未知"));
    m_resultLabel->setObjectName(QStringLiteral("resultLabel"));
    m_resultLabel->setTextFormat(Qt::PlainText);
    m_testSmartCheck = new QCheckBox(QStringLiteral("智能提取"));
    m_testSmartCheck->setObjectName(QStringLiteral("testSmartCheck"));
    m_runTestButton = new QPushButton(QStringLiteral("测试设置"));
    m_runTestButton->setObjectName(QStringLiteral("runTestButton"));
    m_exitButton = new QPushButton(QStringLiteral("关    闭"));
    m_exitButton->setObjectName(QStringLiteral("exitButton"));
    m_exitButton->hide();
    row->addWidget(m_resultLabel, 1);
    row->addWidget(m_testSmartCheck);
    row->addWidget(m_runTestButton);
    row->addWidget(m_exitButton);
    v->addLayout(row);
    connect(m_runTestButton, &QPushButton::clicked, this, &ExtractionTestDialog::runTest);
    connect(m_exitButton, &QPushButton::clicked, this, &QDialog::close);
}

void ExtractionTestDialog::runTest()
{
    keywords.replace(QStringLiteral("，"), QStringLiteral(","));
    // The test extracts with settings of its own: the running tasks keep
    // extracting with the saved ones meanwhile.
    CodeRules trial;
    trial.setKeywordText(keywords);
    trial.codeType = qint8(codeType);
    trial.smartExtraction = m_testSmartCheck->isChecked();
    m_resultLabel->setText(QStringLiteral("提取结果：") +
                           trial.extractCode(m_smsEdit->toPlainText().trimmed()));
}

bool ExtractionTestDialog::smartExtraction() const
{
    return m_testSmartCheck->isChecked();
}

void ExtractionTestDialog::setSmartExtraction(bool on)
{
    m_testSmartCheck->setChecked(on);
}
