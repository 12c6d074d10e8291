// The yardstick for bench_start: a bare Qt Widgets program that shows a
// window with the same controls, layout and painting as the client's login
// window, and nothing else (no service client, no plug-in, no settings).
// It marks its start the same way the client does (CORVENA_STARTUP_MARK).

#include "gui/common/StartupMark.h"

#include <QApplication>
#include <QCheckBox>
#include <QDialog>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QPushButton>

namespace {

// The constructor builds the whole window once, and paintEvent draws only the backdrop and title,
// over which Qt then paints the child widgets. No button is connected to a handler, so the
// controls add layout and painting work but no behaviour.
class BareLogin : public QDialog {
public:
    BareLogin()
    {
        setWindowTitle(QStringLiteral("bench_bare_login 用户登录"));
        // This call replaces the whole flag set, so Qt::Dialog has to be repeated here.
        setWindowFlags(Qt::Dialog | Qt::WindowStaysOnTopHint | Qt::WindowSystemMenuHint |
                       Qt::WindowCloseButtonHint | Qt::MSWindowsFixedSizeDialogHint);
        setFixedSize(377, 240);

        auto *grid = new QGridLayout(this);
        // In the fixed 377 by 240 window these margins leave the grid 257 by 160 pixels, and the
        // top 56 rows stay free for the painted title.
        grid->setContentsMargins(60, 56, 60, 24);
        grid->setVerticalSpacing(10);
        auto *user = new QLabel(QStringLiteral("用户名："));
        auto *pwd = new QLabel(QStringLiteral("密   码："));
        auto *chkpwd = new QCheckBox(QStringLiteral("记住密码"));
        auto *chkauto = new QCheckBox(QStringLiteral("自动登陆"));
        for (QWidget *w : std::initializer_list<QWidget *>{user, pwd, chkpwd, chkauto})
            w->setStyleSheet(QStringLiteral("color: white;"));
        auto *edtpwd = new QLineEdit;
        edtpwd->setEchoMode(QLineEdit::Password);
        auto *login = new QPushButton(QStringLiteral("登陆"));
        login->setDefault(true);
        auto *reg = new QPushButton(QStringLiteral("注册"));
        reg->setStyleSheet(QStringLiteral("color: blue;"));
        auto *find = new QPushButton(QStringLiteral("忘记密码"));
        find->setStyleSheet(QStringLiteral("color: red;"));

        grid->addWidget(user, 0, 0);
        // The edit spans columns 1 and 2, which the two check boxes share in row 2.
        grid->addWidget(new QLineEdit, 0, 1, 1, 2);
        grid->addWidget(pwd, 1, 0);
        grid->addWidget(edtpwd, 1, 1, 1, 2);
        grid->addWidget(chkpwd, 2, 1);
        grid->addWidget(chkauto, 2, 2);
        auto *buttons = new QHBoxLayout;
        buttons->addWidget(login);
        buttons->addWidget(reg);
        buttons->addWidget(find);
        // Nesting the row in the grid also makes the dialog the parent of its three buttons, so
        // they are deleted with it.
        grid->addLayout(buttons, 3, 0, 1, 3);
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter p(this);
        QLinearGradient g(0, 0, 0, height());
        g.setColorAt(0, QColor(32, 92, 170));
        g.setColorAt(1, QColor(18, 52, 110));
        p.fillRect(rect(), g);
        p.setPen(QColor(255, 255, 255, 220));
        QFont f = font();
        f.setPointSizeF(f.pointSizeF() * 1.5);
        f.setBold(true);
        p.setFont(f);
        // The title band covers y 10 to 45, clear of the grid that starts at 56.
        p.drawText(QRect(0, 10, width(), 36), Qt::AlignCenter, QStringLiteral("短信验证码平台"));
    }
};

} // namespace

int main(int argc, char **argv)
{
    // The application object must exist before any widget, and being declared first it also
    // outlives the dialog.
    QApplication app(argc, argv);
    BareLogin login;
    login.show();
    markStartupWhenShown(&login);
    return app.exec();
}
