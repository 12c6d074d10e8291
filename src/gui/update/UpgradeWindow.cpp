#include "UpgradeWindow.h"

#include <QCloseEvent>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QLabel>
#include <QProgressBar>
#include <QScreen>
#include <QVBoxLayout>

Tfmupwin::Tfmupwin(QWidget *owner)
    : QDialog(owner,
              Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowStaysOnTopHint)
{
    setObjectName(QStringLiteral("fmupwin"));
    setWindowTitle(QStringLiteral("程序正在升级..."));
    setAttribute(Qt::WA_QuitOnClose, false);
    auto *layout = new QVBoxLayout(this);
    auto *label = new QLabel(QStringLiteral("正在升级中，请稍后..."), this);
    label->setObjectName(QStringLiteral("Label1"));
    pro1 = new QProgressBar(this);
    pro1->setObjectName(QStringLiteral("pro1"));
    pro1->setRange(0, 100);
    pro1->setValue(0);
    layout->addWidget(label);
    layout->addWidget(pro1);
    setFixedSize(424, 83);
    if (QScreen *screen = QGuiApplication::primaryScreen())
        move(screen->geometry().center() - rect().center());
}

void Tfmupwin::setProgress(int percent)
{
    if (percent < 0) {
        pro1->setRange(0, 0);
        return;
    }
    pro1->setRange(0, 100);
    pro1->setValue(qBound(0, percent, 100));
}

int Tfmupwin::progress() const
{
    return pro1->value();
}

bool Tfmupwin::isBusy() const
{
    return pro1->maximum() == 0;
}

void Tfmupwin::dismiss()
{
    m_dismissed = true;
    hide();
    deleteLater();
}

void Tfmupwin::closeEvent(QCloseEvent *e)
{
    if (m_dismissed)
        e->accept();
    else
        e->ignore();
}

void Tfmupwin::keyPressEvent(QKeyEvent *e)
{
    // Escape would reject the dialog: the window stays until the update ends.
    if (e->key() == Qt::Key_Escape) {
        e->ignore();
        return;
    }
    QDialog::keyPressEvent(e);
}
