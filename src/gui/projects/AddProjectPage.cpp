#include "AddProjectPage.h"

#include "core/projects/ProjectLists.h"
#include "core/service/ServiceClient.h"
#include "gui/common/ExactDoubleSpinBox.h"
#include "gui/common/ExactSpinBox.h"
#include "gui/common/FieldMark.h"
#include "gui/common/FocusOutMute.h"
#include "gui/common/MessageBox.h"

#include <QComboBox>
#include <QFocusEvent>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QVBoxLayout>

using projects::AddProjectField;

namespace {

QLabel *namedLabel(const char *name, const QString &text)
{
    auto *l = new QLabel(text);
    l->setObjectName(QLatin1String(name));
    return l;
}

QPlainTextEdit *memo(const char *name, const QString &hint)
{
    auto *m = new QPlainTextEdit;
    m->setObjectName(QLatin1String(name));
    m->setToolTip(hint);
    m->setFixedHeight(60);
    return m;
}

} // namespace

AddProjectPage::AddProjectPage(QWidget *parent) : QWidget(parent)
{
    setObjectName(QStringLiteral("addProjectPage"));
    setWindowTitle(QStringLiteral("添加项目"));
    resize(662, 560);

    auto *addGroup = new QGroupBox(QStringLiteral("添加新项目"));
    addGroup->setObjectName(QStringLiteral("addGroup"));
    auto *fieldsPanel = new QWidget;
    fieldsPanel->setObjectName(QStringLiteral("fieldsPanel"));
    auto *grid = new QGridLayout(fieldsPanel);

    m_nameEdit = new QLineEdit;
    m_nameEdit->setObjectName(QStringLiteral("nameEdit"));
    m_nameEdit->setPlaceholderText(QStringLiteral("请输入申请项目名称"));
    m_addressEdit = new QLineEdit;
    m_addressEdit->setObjectName(QStringLiteral("addressEdit"));
    m_addressEdit->setPlaceholderText(QStringLiteral("发送验证码的网址或官网"));
    // The numbers stay as typed: one the service would not take is refused
    // with a message, never changed into another.
    m_useCountSpinBox = new ExactSpinBox(3); // at most three digits
    m_useCountSpinBox->setObjectName(QStringLiteral("useCountSpinBox"));
    m_useCountSpinBox->setAccepted(1, 999);
    m_useCountSpinBox->setValue(1);
    m_useCountSpinBox->setGroupSeparatorShown(true);
    m_useCountSpinBox->setToolTip(QStringLiteral("一个手机号码能注册的次数"));
    m_priceSpinBox = new ExactDoubleSpinBox(2, 99999.99);
    m_priceSpinBox->setObjectName(QStringLiteral("priceSpinBox"));
    m_priceSpinBox->setAccepted(0.1, 999);
    m_priceSpinBox->setSingleStep(0.1);
    m_priceSpinBox->setValue(0.1);
    m_priceSpinBox->setToolTip(QStringLiteral("每次所需的费用，仅参考，非审核后的实际费用"));
    m_typeCombo = new QComboBox;
    m_typeCombo->setObjectName(QStringLiteral("typeCombo"));
    m_typeCombo->addItems(
        {QStringLiteral("收短信"), QStringLiteral("发短信"), QStringLiteral("收发短信")});
    m_receivingNumbersEdit =
        memo("receivingNumbersEdit", QStringLiteral("发送短信的接收号码，如有多个号码则一行一个"));
    m_smsContentEdit = memo(
        "smsContentEdit",
        QStringLiteral("注册帐号时收到的短信完整内容（此项填写不正确可能会收不到验证码短信）"));
    m_descriptionEdit = memo("descriptionEdit", QString());
    m_receivingNumbersLabel = namedLabel("receivingNumbersLabel", QStringLiteral("接收号码"));
    m_smsContentLabel = namedLabel("smsContentLabel", QStringLiteral("短信内容"));

    int row = 0;
    auto addRow = [&](QLabel *label, QWidget *control, bool checked) {
        grid->addWidget(label, row, 0, Qt::AlignRight | Qt::AlignTop);
        grid->addWidget(control, row, 1);
        if (checked) {
            auto *mark = new QLabel;
            mark->setObjectName(control->objectName() + QStringLiteral("Mark"));
            mark->setFixedSize(16, 16);
            grid->addWidget(mark, row, 2, Qt::AlignTop);
            m_marks.insert(control, mark);
            m_tags.insert(control, 0);
            control->installEventFilter(this);
        }
        ++row;
    };
    addRow(namedLabel("nameLabel", QStringLiteral("项目名称")), m_nameEdit, true);
    addRow(namedLabel("addressLabel", QStringLiteral("项目网址")), m_addressEdit, true);
    addRow(namedLabel("useCountLabel", QStringLiteral("使用次数")), m_useCountSpinBox, true);
    addRow(namedLabel("priceLabel", QStringLiteral("项目单价")), m_priceSpinBox, true);
    addRow(namedLabel("typeLabel", QStringLiteral("项目类型")), m_typeCombo, false);
    addRow(m_receivingNumbersLabel, m_receivingNumbersEdit, true);
    addRow(m_smsContentLabel, m_smsContentEdit, true);
    addRow(namedLabel("descriptionLabel", QStringLiteral("项目说明")), m_descriptionEdit, false);
    m_addButton = new QPushButton(QStringLiteral("添加项目"));
    m_addButton->setObjectName(QStringLiteral("addButton"));
    grid->addWidget(m_addButton, row++, 1, Qt::AlignLeft);
    grid->setRowStretch(row, 1);
    // A spin box reports leaving it by editingFinished; the edits and memos
    // by their focus events (see eventFilter).
    // (Enter keeps the focus in the field: that is checked too.)
    connect(m_useCountSpinBox, &QSpinBox::editingFinished, this, [this] {
        if (focusStaysIn(this))
            checkField(m_useCountSpinBox);
    });
    connect(m_priceSpinBox, &QDoubleSpinBox::editingFinished, this, [this] {
        if (focusStaysIn(this))
            checkField(m_priceSpinBox);
    });

    auto *tipGroup = new QGroupBox(QStringLiteral("提示信息"));
    tipGroup->setObjectName(QStringLiteral("tipGroup"));
    auto *tips = new QVBoxLayout(tipGroup);
    auto addTip = [&](const char *name, const QString &text) {
        auto *l = namedLabel(name, text);
        l->setWordWrap(true);
        tips->addWidget(l);
        return l;
    };
    addTip("reviewTipLabel",
           QStringLiteral("1. 项目创建通过审核后不可修改\n\n"
                          "2. 请认真填写网址及短信模板，24小时内会审核，如不符合要求将\n"
                          "直接删除\n\n"
                          "3. 没有网址的任意网站的地址，短信模板乱写的直接删除"));
    addTip("useCountTipLabel", QStringLiteral("一个手机号码能注册的次数"));
    addTip("priceTipLabel", QStringLiteral("每次所需费用，仅参考，非审核后的实际费用"));
    addTip("typeTipLabel", QStringLiteral("项目类型：收短信；发短信，收发短信"));
    m_receivingNumbersTipLabel = addTip("receivingNumbersTipLabel",
                                        QStringLiteral("发送短信的接收号码，如有多个则一行一个"));
    m_smsContentTipLabel = addTip(
        "smsContentTipLabel", QStringLiteral("注册帐号时收到的短信完整内容（此项填写不正确可能会"
                                             "收不到验证码短信）"));
    addTip("descriptionTipLabel",
           QStringLiteral("可不填，若是APP接收验证码，也可以再次说明，方便管理员测试"));
    tips->addStretch(1);

    auto *inner = new QHBoxLayout(addGroup);
    inner->addWidget(fieldsPanel, 3);
    inner->addWidget(tipGroup, 2);
    auto *layout = new QVBoxLayout(this);
    layout->addWidget(addGroup);

    // Name and address must be filled and left once before a submission.
    markField(m_nameEdit, false);
    markField(m_addressEdit, false);
    layOutForType(0);
    connect(m_typeCombo, &QComboBox::currentIndexChanged, this, &AddProjectPage::layOutForType);
    connect(m_addButton, &QPushButton::clicked, this, &AddProjectPage::submit);
}

bool AddProjectPage::eventFilter(QObject *obj, QEvent *e)
{
    // A field is checked when the user leaves it, not when a message box or
    // a notice takes the focus for a moment.
    if (e->type() == QEvent::FocusOut && m_tags.contains(static_cast<QWidget *>(obj))) {
        const Qt::FocusReason why = static_cast<QFocusEvent *>(e)->reason();
        if (why != Qt::ActiveWindowFocusReason && why != Qt::PopupFocusReason &&
            obj != m_useCountSpinBox && obj != m_priceSpinBox && focusStaysIn(this))
            checkField(static_cast<QWidget *>(obj));
    }
    return QWidget::eventFilter(obj, e);
}

void AddProjectPage::markField(QWidget *control, bool valid)
{
    m_tags[control] = valid ? 0 : 1;
    if (QLabel *mark = m_marks.value(control))
        mark->setPixmap(markPixmap(valid));
}

void AddProjectPage::checkField(QWidget *control)
{
    projects::FieldCheck check;
    if (control == m_nameEdit)
        check = projects::checkAddProjectField(AddProjectField::Name, m_nameEdit->text());
    else if (control == m_addressEdit)
        check = projects::checkAddProjectField(AddProjectField::Address, m_addressEdit->text());
    else if (control == m_useCountSpinBox)
        check = projects::checkAddProjectField(AddProjectField::UseCount, QString(),
                                               m_useCountSpinBox->acceptedValue().value_or(0));
    else if (control == m_priceSpinBox)
        check = m_priceSpinBox->acceptedValue() ? projects::FieldCheck{}
                : m_priceSpinBox->isBlank() ||
                        m_priceSpinBox->value() < m_priceSpinBox->acceptedMinimum()
                    // Below the lowest price: marked, as always, without a word.
                    ? projects::checkAddProjectField(AddProjectField::Price, QString(), 0)
                    : projects::FieldCheck{false,
                                           m_priceSpinBox->rangeText(QStringLiteral("项目单价"))};
    else if (control == m_smsContentEdit && m_contentInView)
        check = projects::checkAddProjectField(AddProjectField::Content,
                                               m_smsContentEdit->toPlainText());
    else if (control == m_receivingNumbersEdit && m_numbersInView)
        check = projects::checkAddProjectField(AddProjectField::ReceivingNumbers,
                                               m_receivingNumbersEdit->toPlainText());
    else
        return;
    if (!check.message.isEmpty())
        showTip(check.message, true, 1000);
    markField(control, check.valid);
}

void AddProjectPage::layOutForType(int type)
{
    const bool numbersShown = type == 1 || type == 2;
    const bool contentShown = type == 0 || type == 2;
    // After a change of type every memo in view must be filled and left
    // before submitting (one that just came into view, or one still empty);
    // one that goes out of view no longer holds the submission up. At
    // creation the memo in view starts valid.
    auto place = [this](QPlainTextEdit *memo, QLabel *label, QLabel *tip, bool shown,
                        bool &wasShown) {
        if (!shown)
            markField(memo, true);
        else if (m_layoutDone && (!wasShown || memo->toPlainText().trimmed().isEmpty()))
            markField(memo, false);
        wasShown = shown;
        for (QWidget *w :
             {static_cast<QWidget *>(memo), static_cast<QWidget *>(label),
              static_cast<QWidget *>(tip), static_cast<QWidget *>(m_marks.value(memo))})
            w->setHidden(!shown);
    };
    place(m_receivingNumbersEdit, m_receivingNumbersLabel, m_receivingNumbersTipLabel, numbersShown,
          m_numbersInView);
    place(m_smsContentEdit, m_smsContentLabel, m_smsContentTipLabel, contentShown, m_contentInView);
    m_layoutDone = true;
}

void AddProjectPage::submit()
{
    ProjectApplicationParams p;
    p.projectName = m_nameEdit->text();
    p.projectAddress = m_addressEdit->text();
    p.sampleSms = m_smsContentEdit->toPlainText();
    p.useCount = QString::number(m_useCountSpinBox->value());
    p.projectInfo = m_descriptionEdit->toPlainText();
    p.projectType = QString::number(m_typeCombo->currentIndex());
    // The suggested price and the receiving numbers go with the application,
    // in the form the service lists them back (numbers separated by ",").
    p.cost = QString::number(m_priceSpinBox->value(), 'f', 2);
    if (m_numbersInView)
        p.receivingNumbers = projects::receivingNumbers(m_receivingNumbersEdit->toPlainText());
    for (const QWidget *w :
         {static_cast<QWidget *>(m_nameEdit), static_cast<QWidget *>(m_addressEdit),
          static_cast<QWidget *>(m_useCountSpinBox), static_cast<QWidget *>(m_priceSpinBox),
          static_cast<QWidget *>(m_smsContentEdit),
          static_cast<QWidget *>(m_receivingNumbersEdit)}) {
        if (tagOf(w) != 0) {
            showInformationBox(QStringLiteral("输入信息有误，请检查信息是否输入正确！"));
            return;
        }
    }
    if (!serviceClient->applyForProject(p)) {
        showInformationBox(serviceClient->errorMessage);
        return;
    }
    showInformationBox(QStringLiteral("申请新的项目成功，请等待申核！！"));
    emit projectAdded(p.projectName);
    emit closed();
    close();
}
