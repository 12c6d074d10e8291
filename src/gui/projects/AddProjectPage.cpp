#include "AddProjectPage.h"

#include "gui/common/ExactDoubleSpinBox.h"
#include "gui/common/ExactSpinBox.h"
#include "gui/common/FieldMark.h"
#include "gui/common/FocusOutMute.h"
#include "gui/common/MessageBox.h"
#include "core/projects/ProjectLists.h"
#include "core/service/ServiceClient.h"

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

using projects::AddProField;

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

TFmAddPro::TFmAddPro(QWidget *parent) : QWidget(parent)
{
    setObjectName(QStringLiteral("FmAddPro"));
    setWindowTitle(QStringLiteral("添加项目"));
    resize(662, 560);

    auto *gbAdd = new QGroupBox(QStringLiteral("添加新项目"));
    gbAdd->setObjectName(QStringLiteral("gbAdd"));
    auto *plLeft = new QWidget;
    plLeft->setObjectName(QStringLiteral("plLeft"));
    auto *grid = new QGridLayout(plLeft);

    edtName = new QLineEdit;
    edtName->setObjectName(QStringLiteral("edtName"));
    edtName->setPlaceholderText(QStringLiteral("请输入申请项目名称"));
    edtWeb = new QLineEdit;
    edtWeb->setObjectName(QStringLiteral("edtWeb"));
    edtWeb->setPlaceholderText(QStringLiteral("发送验证码的网址或官网"));
    // The numbers stay as typed: one the service would not take is refused
    // with a message, never changed into another.
    edtNum = new ExactSpinBox(3); // at most three digits
    edtNum->setObjectName(QStringLiteral("edtNum"));
    edtNum->setAccepted(1, 999);
    edtNum->setValue(1);
    edtNum->setGroupSeparatorShown(true);
    edtNum->setToolTip(QStringLiteral("一个手机号码能注册的次数"));
    edtPric = new ExactDoubleSpinBox(2, 99999.99);
    edtPric->setObjectName(QStringLiteral("edtPric"));
    edtPric->setAccepted(0.1, 999);
    edtPric->setSingleStep(0.1);
    edtPric->setValue(0.1);
    edtPric->setToolTip(QStringLiteral("每次所需的费用，仅参考，非审核后的实际费用"));
    CbbType = new QComboBox;
    CbbType->setObjectName(QStringLiteral("CbbType"));
    CbbType->addItems(
        {QStringLiteral("收短信"), QStringLiteral("发短信"), QStringLiteral("收发短信")});
    mmMob = memo("mmMob", QStringLiteral("发送短信的接收号码，如有多个号码则一行一个"));
    mmCont = memo(
        "mmCont",
        QStringLiteral("注册帐号时收到的短信完整内容（此项填写不正确可能会收不到验证码短信）"));
    mmInfo = memo("mmInfo", QString());
    lbMob = namedLabel("lbMob", QStringLiteral("接收号码"));
    lbCont = namedLabel("lbCont", QStringLiteral("短信内容"));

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
    addRow(namedLabel("lbname", QStringLiteral("项目名称")), edtName, true);
    addRow(namedLabel("lbweb", QStringLiteral("项目网址")), edtWeb, true);
    addRow(namedLabel("lbNum", QStringLiteral("使用次数")), edtNum, true);
    addRow(namedLabel("lbPric", QStringLiteral("项目单价")), edtPric, true);
    addRow(namedLabel("lbType", QStringLiteral("项目类型")), CbbType, false);
    addRow(lbMob, mmMob, true);
    addRow(lbCont, mmCont, true);
    addRow(namedLabel("lbInfo", QStringLiteral("项目说明")), mmInfo, false);
    btnAddPro = new QPushButton(QStringLiteral("添加项目"));
    btnAddPro->setObjectName(QStringLiteral("btnAddPro"));
    grid->addWidget(btnAddPro, row++, 1, Qt::AlignLeft);
    grid->setRowStretch(row, 1);
    // A spin box reports leaving it by editingFinished; the edits and memos
    // by their focus events (see eventFilter).
    // (Enter keeps the focus in the field: that is checked too.)
    connect(edtNum, &QSpinBox::editingFinished, this, [this] {
        if (focusStaysIn(this))
            checkField(edtNum);
    });
    connect(edtPric, &QDoubleSpinBox::editingFinished, this, [this] {
        if (focusStaysIn(this))
            checkField(edtPric);
    });

    auto *gpTip = new QGroupBox(QStringLiteral("提示信息"));
    gpTip->setObjectName(QStringLiteral("gpTip"));
    auto *tips = new QVBoxLayout(gpTip);
    auto addTip = [&](const char *name, const QString &text) {
        auto *l = namedLabel(name, text);
        l->setWordWrap(true);
        tips->addWidget(l);
        return l;
    };
    addTip("RzLabel1",
           QStringLiteral("1. 项目创建通过审核后不可修改\n\n"
                          "2. 请认真填写网址及短信模板，24小时内会审核，如不符合要求将\n"
                          "直接删除\n\n"
                          "3. 没有网址的任意网站的地址，短信模板乱写的直接删除"));
    addTip("RzLabel2", QStringLiteral("一个手机号码能注册的次数"));
    addTip("RzLabel3", QStringLiteral("每次所需费用，仅参考，非审核后的实际费用"));
    addTip("RzLabel4", QStringLiteral("项目类型：收短信；发短信，收发短信"));
    lbMobTip = addTip("lbMobTip", QStringLiteral("发送短信的接收号码，如有多个则一行一个"));
    lbContTip =
        addTip("lbContTip", QStringLiteral("注册帐号时收到的短信完整内容（此项填写不正确可能会"
                                           "收不到验证码短信）"));
    addTip("RzLabel6", QStringLiteral("可不填，若是APP接收验证码，也可以再次说明，方便管理员测试"));
    tips->addStretch(1);

    auto *inner = new QHBoxLayout(gbAdd);
    inner->addWidget(plLeft, 3);
    inner->addWidget(gpTip, 2);
    auto *layout = new QVBoxLayout(this);
    layout->addWidget(gbAdd);

    // Name and address must be filled and left once before a submission.
    MarkField(edtName, false);
    MarkField(edtWeb, false);
    layOutForType(0);
    connect(CbbType, &QComboBox::currentIndexChanged, this, &TFmAddPro::layOutForType);
    connect(btnAddPro, &QPushButton::clicked, this, &TFmAddPro::submit);
}

bool TFmAddPro::eventFilter(QObject *obj, QEvent *e)
{
    // A field is checked when the user leaves it, not when a message box or
    // a notice takes the focus for a moment.
    if (e->type() == QEvent::FocusOut && m_tags.contains(static_cast<QWidget *>(obj))) {
        const Qt::FocusReason why = static_cast<QFocusEvent *>(e)->reason();
        if (why != Qt::ActiveWindowFocusReason && why != Qt::PopupFocusReason && obj != edtNum &&
            obj != edtPric && focusStaysIn(this))
            checkField(static_cast<QWidget *>(obj));
    }
    return QWidget::eventFilter(obj, e);
}

void TFmAddPro::MarkField(QWidget *control, bool valid)
{
    m_tags[control] = valid ? 0 : 1;
    if (QLabel *mark = m_marks.value(control))
        mark->setPixmap(markPixmap(valid));
}

void TFmAddPro::checkField(QWidget *control)
{
    projects::FieldCheck check;
    if (control == edtName)
        check = projects::checkAddProField(AddProField::Name, edtName->text());
    else if (control == edtWeb)
        check = projects::checkAddProField(AddProField::Web, edtWeb->text());
    else if (control == edtNum)
        check = projects::checkAddProField(AddProField::Num, QString(),
                                           edtNum->acceptedValue().value_or(0));
    else if (control == edtPric)
        check = edtPric->acceptedValue() ? projects::FieldCheck{}
                : edtPric->isBlank() || edtPric->value() < edtPric->acceptedMinimum()
                    // Below the lowest price: marked, as always, without a word.
                    ? projects::checkAddProField(AddProField::Pric, QString(), 0)
                    : projects::FieldCheck{false, edtPric->rangeText(QStringLiteral("项目单价"))};
    else if (control == mmCont && contInView)
        check = projects::checkAddProField(AddProField::Cont, mmCont->toPlainText());
    else if (control == mmMob && mobInView)
        check = projects::checkAddProField(AddProField::Mob, mmMob->toPlainText());
    else
        return;
    if (!check.message.isEmpty())
        ShowTip(check.message, true, 1000);
    MarkField(control, check.valid);
}

void TFmAddPro::layOutForType(int type)
{
    const bool mobShown = type == 1 || type == 2;
    const bool contShown = type == 0 || type == 2;
    // After a change of type every memo in view must be filled and left
    // before submitting (one that just came into view, or one still empty);
    // one that goes out of view no longer holds the submission up. At
    // creation the memo in view starts valid.
    auto place = [this](QPlainTextEdit *memo, QLabel *label, QLabel *tip, bool shown,
                        bool &wasShown) {
        if (!shown)
            MarkField(memo, true);
        else if (layoutDone && (!wasShown || memo->toPlainText().trimmed().isEmpty()))
            MarkField(memo, false);
        wasShown = shown;
        for (QWidget *w :
             {static_cast<QWidget *>(memo), static_cast<QWidget *>(label),
              static_cast<QWidget *>(tip), static_cast<QWidget *>(m_marks.value(memo))})
            w->setHidden(!shown);
    };
    place(mmMob, lbMob, lbMobTip, mobShown, mobInView);
    place(mmCont, lbCont, lbContTip, contShown, contInView);
    layoutDone = true;
}

void TFmAddPro::submit()
{
    TAddProParam p;
    p.pro_name = edtName->text();
    p.pro_address = edtWeb->text();
    p.pro_msg = mmCont->toPlainText();
    p.pro_count = QString::number(edtNum->value());
    p.pro_info = mmInfo->toPlainText();
    p.protype = QString::number(CbbType->currentIndex());
    // The suggested price and the receiving numbers go with the application,
    // in the form the service lists them back (numbers separated by ",").
    p.cost = QString::number(edtPric->value(), 'f', 2);
    if (mobInView)
        p.recvdata = projects::receivingNumbers(mmMob->toPlainText());
    for (const QWidget *w : {static_cast<QWidget *>(edtName), static_cast<QWidget *>(edtWeb),
                             static_cast<QWidget *>(edtNum), static_cast<QWidget *>(edtPric),
                             static_cast<QWidget *>(mmCont), static_cast<QWidget *>(mmMob)}) {
        if (tagOf(w) != 0) {
            AppMessageBox(QStringLiteral("输入信息有误，请检查信息是否输入正确！"));
            return;
        }
    }
    if (!CodeClient->AddPJ(p)) {
        AppMessageBox(CodeClient->CodeErrMsg);
        return;
    }
    AppMessageBox(QStringLiteral("申请新的项目成功，请等待申核！！"));
    emit projectAdded(p.pro_name);
    emit closed();
    close();
}
