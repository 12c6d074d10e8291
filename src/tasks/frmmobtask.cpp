#include "frmmobtask.h"

#include "app/FrmMain.h"
#include "app/MsgBox.h"
#include "service/CodeRecords.h"
#include "service/CodeUntil.h"
#include "service/GetHttp.h"
#include "service/JsonRead.h"
#include "tasks/structutil.h"

#include <QApplication>
#include <QClipboard>
#include <QComboBox>
#include <QDateTime>
#include <QElapsedTimer>
#include <QGridLayout>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTimer>

#include <limits>

namespace {

Tframemob::Clock &clockSlot()
{
    static Tframemob::Clock clock;
    return clock;
}

double &scaleSlot()
{
    static double scale = 1.0;
    return scale;
}

// A scaled interval as a timer takes it: at least 1 ms, at most what an
// int holds (some 24 days).
int timerInterval(qint64 ms, double scale) {
    const double scaled = double(ms) * scale;
    if (!(scaled >= 1))
        return 1;
    if (scaled >= double(std::numeric_limits<int>::max()))
        return std::numeric_limits<int>::max();
    return int(scaled);
}

qint64 monotonicMs()
{
    static QElapsedTimer since;
    if (!since.isValid())
        since.start();
    return since.elapsed();
}

QPushButton *linkButton(const QString &text, const char *name, QWidget *parent)
{
    // Palette and font rather than a style sheet: a sheet is parsed and
    // applied per button, which a page with many frames pays for at creation.
    auto *b = new QPushButton(text, parent);
    b->setObjectName(QLatin1String(name));
    b->setFlat(true);
    b->setCursor(Qt::PointingHandCursor);
    QPalette pal = b->palette();
    pal.setColor(QPalette::Active, QPalette::ButtonText, Qt::blue);
    pal.setColor(QPalette::Inactive, QPalette::ButtonText, Qt::blue);
    pal.setColor(QPalette::Disabled, QPalette::ButtonText, Qt::gray);
    b->setPalette(pal);
    QFont f = b->font();
    f.setUnderline(true);
    b->setFont(f);
    return b;
}

int hexValue(QChar c)
{
    const char16_t u = c.unicode();
    if (u >= '0' && u <= '9')
        return u - '0';
    if (u >= 'a' && u <= 'f')
        return u - 'a' + 10;
    if (u >= 'A' && u <= 'F')
        return u - 'A' + 10;
    return -1;
}

} // namespace

QString PercentDecode(const QString &text)
{
    QString out;
    out.reserve(text.size());
    QByteArray bytes; // a run of %XX bytes, decoded as UTF-8 together
    auto flush = [&] {
        if (!bytes.isEmpty()) {
            out += QString::fromUtf8(bytes);
            bytes.clear();
        }
    };
    const qsizetype n = text.size();
    for (qsizetype i = 0; i < n; ++i) {
        const QChar c = text.at(i);
        if (c == QLatin1Char('%')) {
            if (i + 5 < n && (text.at(i + 1) == QLatin1Char('u') || text.at(i + 1) == QLatin1Char('U'))) {
                const int a = hexValue(text.at(i + 2)), b = hexValue(text.at(i + 3)),
                          cc = hexValue(text.at(i + 4)), d = hexValue(text.at(i + 5));
                if (a >= 0 && b >= 0 && cc >= 0 && d >= 0) {
                    flush();
                    out += QChar(char16_t((a << 12) | (b << 8) | (cc << 4) | d));
                    i += 5;
                    continue;
                }
            }
            if (i + 2 < n) {
                const int hi = hexValue(text.at(i + 1)), lo = hexValue(text.at(i + 2));
                if (hi >= 0 && lo >= 0) {
                    bytes.append(char((hi << 4) | lo));
                    i += 2;
                    continue;
                }
            }
        }
        flush();
        out += c;
    }
    flush();
    return out;
}

TaskReply ReadTaskReply(const QString &reply)
{
    // The SMS text is percent-encoded inside an otherwise plain reply, so the
    // envelope is read first and only the text is decoded: a quote or a
    // backslash in an SMS can then never break the reply apart. A reply that
    // only reads once decoded whole is still accepted.
    TaskReply r;
    auto inner = [](const QString &text) -> std::optional<QJsonObject> {
        const auto d = JsonRead::replyD(text);
        if (!d)
            return std::nullopt;
        return JsonRead::parseObject(JsonRead::text(*d));
    };
    bool decoded = false;
    auto obj = inner(reply);
    if (!obj) {
        obj = inner(PercentDecode(reply));
        decoded = true;
    }
    if (!obj)
        return r;
    r.ok = true;
    // A missing code must not read as 0, which means "SMS here" or "sent".
    const auto code = JsonRead::integerIf(*obj, QStringLiteral("code"));
    r.hasCode = code.has_value();
    r.code = code.value_or(0);
    const QString data = JsonRead::text(*obj, QStringLiteral("data"));
    r.data = decoded ? data : PercentDecode(data);
    return r;
}

void Tframemob::setClock(Clock clock) { clockSlot() = std::move(clock); }

qint64 Tframemob::now() { return clockSlot() ? clockSlot()() : monotonicMs(); }

void Tframemob::setIntervalScale(double scale) { scaleSlot() = scale > 0 ? scale : 1.0; }

Tframemob::Tframemob(QWidget *owner) : QFrame(owner)
{
    setObjectName(QStringLiteral("framemob"));
    resize(633, 135);
    setFixedHeight(135);
    iStartTick = now();

    auto *outer = new QVBoxLayout(this);
    outer->setContentsMargins(2, 2, 2, 2);
    gb = new QGroupBox(this);
    gb->setObjectName(QStringLiteral("gb"));
    outer->addWidget(gb);

    auto *grid = new QGridLayout(gb);
    grid->setContentsMargins(6, 4, 6, 4);
    grid->setVerticalSpacing(3);

    Label1 = new QLabel(QStringLiteral("手机号："), gb);
    edtmob = new QLineEdit(gb);
    edtmob->setObjectName(QStringLiteral("edtmob"));
    edtmob->setReadOnly(true);
    edtmob->setCursor(Qt::PointingHandCursor);
    // Wide enough for an 11-digit number with room to spare.
    edtmob->setFixedWidth(edtmob->fontMetrics().horizontalAdvance(QStringLiteral("000000000000")) + 16);
    edtmob->installEventFilter(this);
    Label3 = linkButton(QStringLiteral("释放号码"), "Label3", gb);
    Label5 = linkButton(QStringLiteral("加入黑名单"), "Label5", gb);
    lblget = linkButton(QStringLiteral("获取验证码"), "lblget", gb);
    lblget->setFixedWidth(110);

    Label2 = new QLabel(QStringLiteral("验证码："), gb);
    pnlcode = new QWidget(gb);
    pnlcode->setObjectName(QStringLiteral("pnlcode"));
    pnlcode->setAutoFillBackground(true);
    QPalette pal = pnlcode->palette();
    pal.setColor(QPalette::Window, Qt::white);
    pnlcode->setPalette(pal);
    pnlcode->setCursor(Qt::PointingHandCursor);
    pnlcode->setMinimumHeight(22);
    pnlcode->installEventFilter(this);
    m_codeRow = new QHBoxLayout(pnlcode);
    m_codeRow->setContentsMargins(4, 0, 4, 0);
    m_codeRow->setSpacing(0);
    lbltip = new QLabel(pnlcode);
    lbltip->setObjectName(QStringLiteral("lbltip"));
    lbltip->setStyleSheet(QStringLiteral("color: maroon;"));
    lbltip->installEventFilter(this);
    m_codeRow->addWidget(lbltip);
    m_codeRow->addStretch();

    Memo1 = new QPlainTextEdit(gb);
    Memo1->setObjectName(QStringLiteral("Memo1"));
    Memo1->setReadOnly(true);
    Memo1->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    Memo1->viewport()->setCursor(Qt::PointingHandCursor);
    Memo1->setToolTip(QStringLiteral("点击复制"));
    Memo1->viewport()->installEventFilter(this);

    Label4 = new QLabel(QStringLiteral("短信内容："), gb);
    edtsms = new QLineEdit(gb);
    edtsms->setObjectName(QStringLiteral("edtsms"));
    edtsms->setPlaceholderText(QStringLiteral("输入要发送的短信内容"));
    Label6 = new QLabel(QStringLiteral("接收号码："), gb);
    cborecv = new QComboBox(gb);
    cborecv->setObjectName(QStringLiteral("cborecv"));
    cborecv->setMinimumWidth(110);
    btnsend = new QPushButton(QStringLiteral("发送短信"), gb);
    btnsend->setObjectName(QStringLiteral("btnsend"));

    auto *numberRow = new QHBoxLayout;
    numberRow->addWidget(Label1);
    numberRow->addWidget(edtmob);
    numberRow->addWidget(Label3);
    numberRow->addWidget(Label5);
    numberRow->addStretch();
    numberRow->addWidget(lblget);
    grid->addLayout(numberRow, 0, 0, 1, 2);
    grid->addWidget(Label2, 1, 0);
    grid->addWidget(pnlcode, 1, 1);
    auto *sendRow = new QHBoxLayout;
    sendRow->addWidget(Label4);
    sendRow->addWidget(edtsms, 1);
    sendRow->addWidget(Label6);
    sendRow->addWidget(cborecv);
    sendRow->addWidget(btnsend);
    grid->addLayout(sendRow, 2, 0, 1, 2);
    grid->addWidget(Memo1, 0, 2, 3, 1);
    grid->setColumnStretch(1, 1);
    grid->setColumnStretch(2, 1);

    trmget = new QTimer(this);
    trmget->setObjectName(QStringLiteral("trmget"));
    trmget->setSingleShot(false);
    // A coarse timer may move its expiry by 5 % to a shared wall-clock
    // boundary; with many frames that herds their polls into bursts that
    // queue up behind each other. Each frame keeps its own rhythm instead.
    trmget->setTimerType(Qt::PreciseTimer);
    tmrsend = new QTimer(this);
    tmrsend->setObjectName(QStringLiteral("tmrsend"));
    tmrsend->setTimerType(Qt::PreciseTimer);

    connect(trmget, &QTimer::timeout, this, &Tframemob::trmgetTimer);
    connect(tmrsend, &QTimer::timeout, this, &Tframemob::tmrsendTimer);
    connect(lblget, &QPushButton::clicked, this, &Tframemob::lblgetClick);
    connect(btnsend, &QPushButton::clicked, this, &Tframemob::btnsendClick);
    connect(Label3, &QPushButton::clicked, this, &Tframemob::Label3Click);
    connect(Label5, &QPushButton::clicked, this, &Tframemob::Label5Click);

    const bool autoCode = SysInfo && SysInfo->AutoGetCode;
    lbltip->setText(autoCode ? QStringLiteral("正在获取验证码，请稍后...")
                             : QStringLiteral("没有打开自动提取验证码，可在“参数设置”中进行设置"));
    armTimer(trmget, codeTimeMs());
}

Tframemob::~Tframemob()
{
    // A reply that comes after the frame is gone is dropped.
    if (objhttp)
        objhttp->detach();
    ClearCodeLabels();
}

qint64 Tframemob::codeTimeMs() const {
    return qint64(SysInfo ? SysInfo->GetCodeTime() : 3) * 1000;
}

void Tframemob::armTimer(QTimer *t, qint64 ms) {
    t->start(timerInterval(ms, scaleSlot()));
}

void Tframemob::HideSend(int itype)
{
    m_protype = itype;
    if (itype == 0) {
        for (QWidget *w : {static_cast<QWidget *>(Label4), static_cast<QWidget *>(edtsms),
                           static_cast<QWidget *>(btnsend), static_cast<QWidget *>(Label6),
                           static_cast<QWidget *>(cborecv)})
            w->hide();
        setFixedHeight(74);
    } else if (itype == 1) {
        for (QWidget *w : {static_cast<QWidget *>(Label2), pnlcode,
                           static_cast<QWidget *>(Memo1), static_cast<QWidget *>(lblget)})
            w->hide();
        setFixedHeight(104);
        trmget->stop();
    } else {
        setFixedHeight(135);
    }
}

void Tframemob::SetRecvMob(const QString &sMob)
{
    if (sMob.isEmpty())
        return;
    QString lines = sMob;
    lines.replace(QLatin1Char(','), QLatin1Char('\n'));
    cborecv->clear();
    cborecv->addItems(lines.split(QLatin1Char('\n')));
    if (cborecv->count() > 0)
        cborecv->setCurrentIndex(0);
}

void Tframemob::setNumber(const QString &number) { edtmob->setText(number); }

QString Tframemob::number() const { return edtmob->text(); }

void Tframemob::setProjectName(const QString &name) { gb->setTitle(name); }

QList<QLabel *> Tframemob::codeLabels() const
{
    QList<QLabel *> out;
    for (QLabel *l : pnlcode->findChildren<QLabel *>(QString(), Qt::FindDirectChildrenOnly))
        if (l != lbltip)
            out.append(l);
    return out;
}

bool Tframemob::StartRequest(const QString &method, const QString &body)
{
    if (objhttp)
        return false;
    TPostInfo info;
    info.mHost = HostUrl;
    info.cookies = SessionCookie;
    objhttp = TGetHttp::Create(method, body, &info, 0, TGetHttp::Mode::Post, this,
                               [this](TGetHttp *w) { OnRequestDone(w->APICMD, w->sRtn); });
    return true;
}

void Tframemob::OnRequestDone(const QString &method, const QString &reply)
{
    objhttp = nullptr;
    if (method == QLatin1String("GetMsg"))
        HandleMsgReply(reply);
    else if (method == QLatin1String("SendSms"))
        HandleSendReply(reply);
    else if (method == QLatin1String("GetSendSmsStat"))
        HandleSendStatReply(reply);
    // A send clicked while this request ran goes out now.
    if (m_sendPending && !objhttp && !closing) {
        m_sendPending = false;
        submitSend();
    }
    emit replyHandled(method);
}

void Tframemob::trmgetTimer()
{
    trmget->stop();
    if (now() - iStartTick >= TaskLifetimeMs) {
        lblget->setText(QStringLiteral("任务已结束"));
        lblget->setEnabled(false);
        const QString rule(26, QLatin1Char('-'));
        Memo1->appendPlainText(rule);
        Memo1->appendPlainText(QStringLiteral("任务已结束"));
        Memo1->appendPlainText(rule);
        return;
    }
    PollMsg();
    armTimer(trmget, RetryMs);
}

void Tframemob::lblgetClick() { PollMsg(); }

void Tframemob::PollMsg()
{
    ++pollCount;
    lblget->setText(QStringLiteral("第%1次获取中").arg(pollCount));
    // A send waiting for the slot goes first.
    if (m_sendPending)
        return;
    tGetMsgParam p;
    p.o = QStringLiteral("1");
    p.pid = sPid;
    p.mobienum = number();
    StartRequest(QStringLiteral("GetMsg"), RecordToJson(p));
}

void Tframemob::HandleMsgReply(const QString &reply)
{
    trmget->stop();
    trmget->setInterval(timerInterval(codeTimeMs(), scaleSlot()));
    // No reply: automatic polling stops until the user asks again.
    if (reply.isEmpty())
        return;
    const TaskReply r = ReadTaskReply(reply);
    // "No SMS yet" — and a reply that cannot be read, or one without a code,
    // is treated alike, so a stray error page from a proxy does not stop the
    // task.
    if (!r.ok || !r.hasCode || r.code != 0) {
        if (!closing)
            armTimer(trmget, codeTimeMs());
        return;
    }
    if (!block) {
        lblget->setText(QStringLiteral("已获取"));
        lblget->setEnabled(false);
    }
    if (smsShown == 0) {
        smsShown = 1;
        Memo1->setPlainText(r.data);
    } else {
        Memo1->appendPlainText(r.data);
    }
    if (SysInfo && SysInfo->AutoGetCode) {
        const QString code = SysInfo->GetCodeBySms(r.data);
        if (!code.isEmpty())
            AddCodeLabel(code);
    }
    if (block && !closing)
        armTimer(trmget, codeTimeMs());
}

void Tframemob::AddCodeLabel(const QString &code)
{
    lbltip->hide();
    auto *label = new QLabel(pnlcode);
    // Text from the service is never read as markup.
    label->setTextFormat(Qt::PlainText);
    label->setText(code + QStringLiteral("  "));
    label->setStyleSheet(QStringLiteral("color: blue;"));
    label->setCursor(Qt::PointingHandCursor);
    label->setToolTip(QStringLiteral("点击复制"));
    label->installEventFilter(this);
    m_codeRow->insertWidget(m_codeRow->count() - 1, label);
}

void Tframemob::ClearCodeLabels()
{
    const QList<QLabel *> labels = pnlcode->findChildren<QLabel *>(QString(), Qt::FindDirectChildrenOnly);
    for (qsizetype i = labels.size() - 1; i >= 0; --i)
        delete labels[i];
    lbltip = nullptr;
}

void Tframemob::CodeLabelClick(QLabel *label)
{
    const QString code = label->text().trimmed();
    QApplication::clipboard()->setText(code);
    label->setStyleSheet(QStringLiteral("color: red;"));
    ShowTip(code + QStringLiteral(" 验证码已复制"), true, 10);
}

void Tframemob::btnsendClick()
{
    statCount = 0;
    if (sendSubmitted == 1) {
        armTimer(tmrsend, codeTimeMs());
        PollSendStat();
        return;
    }
    if (edtsms->text().isEmpty()) {
        ShowTip(QStringLiteral("还没输入短信内容！"), true, 1500);
        return;
    }
    btnsend->setText(QStringLiteral("发送中..."));
    sendSubmitted = 1;
    submitSend();
}

void Tframemob::submitSend()
{
    const QString body = MembersBody({{"pid", sPid},
                                      {"mob", number()},
                                      {"recvmob", cborecv->currentText()},
                                      {"msg", edtsms->text()}});
    if (!StartRequest(QStringLiteral("SendSms"), body)) {
        // The frame's one request slot is busy with a poll: the SMS goes out
        // as soon as that poll has been answered.
        m_sendPending = true;
        return;
    }
    armTimer(tmrsend, codeTimeMs());
}

void Tframemob::tmrsendTimer()
{
    tmrsend->stop();
    PollSendStat();
    armTimer(tmrsend, RetryMs);
}

void Tframemob::PollSendStat()
{
    ++statCount;
    btnsend->setText(QStringLiteral("发送中(%1)...").arg(statCount));
    if (m_sendPending)
        return;
    StartRequest(QStringLiteral("GetSendSmsStat"), MembersBody({{"pid", sPid}, {"mob", number()}}));
}

void Tframemob::HandleSendReply(const QString &reply)
{
    if (reply.isEmpty())
        return;
    const TaskReply r = ReadTaskReply(reply);
    if (!r.ok)
        return;
    // Without a code nothing says the SMS went out: it counts as failed.
    const qint64 code = r.hasCode ? r.code : -1;
    QString msg;
    switch (code) {
    case 0: msg = QStringLiteral("短信提交成功,正在检测发送状态！"); break;
    case -2: msg = QStringLiteral("接收号码不存在于项目指定的号码列表中！"); break;
    case -3: msg = QStringLiteral("任务不存在或已超时,请重新获取号码！"); break;
    case -4: msg = QStringLiteral("余额不足！"); break;
    case -5: msg = QStringLiteral("此项目不支持发送短信！"); break;
    default: msg = QStringLiteral("短信发送失败！"); break;
    }
    ShowTip(msg, true, 1500);
    if (code == 0)
        armTimer(tmrsend, codeTimeMs());
    else
        tmrsend->stop();
}

void Tframemob::HandleSendStatReply(const QString &reply)
{
    if (reply.isEmpty())
        return;
    const TaskReply r = ReadTaskReply(reply);
    if (!r.ok)
        return;
    if (r.hasCode && r.code == 1) {
        tmrsend->stop();
        btnsend->setText(QStringLiteral("发送成功"));
        btnsend->setEnabled(false);
    } else if (!r.hasCode || r.code == 2) {
        // A state without a code counts as a failed delivery.
        tmrsend->stop();
        btnsend->setText(QStringLiteral("发送失败！"));
    } else {
        armTimer(tmrsend, codeTimeMs());
    }
}

void Tframemob::Label3Click()
{
    const tUserInfo r = CodeClient->RelaseMob(number());
    if (!r.IsDispoe) {
        ShowTip(CodeClient->CodeErrMsg, true, 1000);
        return;
    }
    ShowTip(QStringLiteral("释放号码成功！"), true, 1000);
    UserInfo.Money = r.Money;
    UserInfo.LockMoney = r.LockMoney;
    emit accountFiguresChanged();
    if (fmMain)
        fmMain->FreshUser();
    if (m_delFrame)
        m_delFrame(objectName());
}

void Tframemob::Label5Click()
{
    if (!CodeClient->AddBlack(sPid, number())) {
        ShowTip(CodeClient->CodeErrMsg, true, 1000);
        return;
    }
    ShowTip(QStringLiteral("拉黑成功！"), true, 1000);
    if (m_delFrame)
        m_delFrame(objectName());
}

void Tframemob::edtmobClick()
{
    QApplication::clipboard()->setText(number());
    edtmob->setStyleSheet(QStringLiteral("color: red;"));
    ShowTip(number() + QStringLiteral(" 号码已复制"), true, 10);
}

void Tframemob::Memo1Click()
{
    if (Memo1->toPlainText().trimmed().isEmpty()) {
        ShowTip(QStringLiteral("还没有短信内容，无法复制"), true, 1000);
        return;
    }
    QApplication::clipboard()->setText(Memo1->toPlainText());
    ShowTip(QStringLiteral("短信内容已复制"), true, 10);
}

void Tframemob::pnlcodeClick() { ShowTip(QStringLiteral("暂无验证码可复制"), true, 10); }

bool Tframemob::eventFilter(QObject *obj, QEvent *e)
{
    if (e->type() == QEvent::MouseButtonRelease &&
        static_cast<QMouseEvent *>(e)->button() == Qt::LeftButton) {
        if (obj == edtmob) {
            edtmobClick();
        } else if (obj == Memo1->viewport()) {
            Memo1Click();
        } else if (obj == pnlcode || obj == lbltip) {
            pnlcodeClick();
        } else if (auto *label = qobject_cast<QLabel *>(obj); label && label->parent() == pnlcode) {
            CodeLabelClick(label);
            return true;
        }
    }
    return QFrame::eventFilter(obj, e);
}
