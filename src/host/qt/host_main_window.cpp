#include "host/qt/host_main_window.h"

#include <QAction>
#include <QApplication>
#include <QImage>
#include <QLabel>
#include <QMenuBar>
#include <QPixmap>
#include <QStatusBar>
#include <QToolBar>
#include <QVBoxLayout>

#include "host/host_session.h"
#include "session/error_handler.h"

namespace velmora::host::qt {

QIcon HostMainWindow::iconOf(const hostapi::Picture& picture) {
    if (picture.width <= 0 || picture.height <= 0) return {};
    QImage image(picture.width, picture.height, QImage::Format_ARGB32);
    for (int y = 0; y < picture.height; ++y) {
        for (int x = 0; x < picture.width; ++x) {
            const std::size_t at =
                static_cast<std::size_t>(y) * static_cast<std::size_t>(picture.width) +
                static_cast<std::size_t>(x);
            const uint8_t index = at < picture.pixels.size() ? picture.pixels[at] : 0;
            const uint32_t rgb = index < picture.palette.size() ? picture.palette[index] : 0;
            image.setPixel(x, y, 0xff000000u | rgb);
        }
    }
    return QIcon(QPixmap::fromImage(image));
}

HostMainWindow::HostMainWindow(HostSession& session, const std::string& databaseText)
    : m_session(session) {
    setObjectName(QStringLiteral("Velmora"));
    const QString companyName = QString::fromStdString(session.server->config().companyName);
    setWindowTitle(QStringLiteral("Velmora – %1").arg(companyName));

    QMenu* file = menuBar()->addMenu(QStringLiteral("&Datei"));
    QAction* quit = file->addAction(QStringLiteral("&Beenden"));
    quit->setShortcut(QKeySequence::Quit);
    connect(quit, &QAction::triggered, this, &QWidget::close);

    auto* toolbar = addToolBar(QStringLiteral("PlugIns"));
    toolbar->setObjectName(QStringLiteral("PlugInToolbar"));
    toolbar->setIconSize(QSize(32, 32));
    toolbar->setToolButtonStyle(Qt::ToolButtonTextUnderIcon);
    toolbar->setMovable(false);

    auto* area = new QWidget(this);
    auto* layout = new QVBoxLayout(area);
    auto* company = new QLabel(companyName, area);
    QFont big = company->font();
    big.setPointSizeF(big.pointSizeF() * 1.6);
    big.setBold(true);
    company->setFont(big);
    layout->addWidget(company);
    auto* details = new QLabel(QStringLiteral("Mandant %1 · Datenbank: %2")
                                   .arg(session.config.companyId)
                                   .arg(QString::fromStdString(databaseText)),
                               area);
    details->setTextInteractionFlags(Qt::TextSelectableByMouse);
    layout->addWidget(details);
    layout->addStretch(1);
    setCentralWidget(area);

    addPluginEntries();
    statusBar()->showMessage(QStringLiteral("%1 PlugIn(s) geladen").arg(m_actions.size()));
    resize(900, 560);
}

void HostMainWindow::addPluginEntries() {
    QMenu* plugins = menuBar()->addMenu(QStringLiteral("&PlugIns"));
    QToolBar* toolbar = findChild<QToolBar*>(QStringLiteral("PlugInToolbar"));
    for (LoadResult& result : m_session.loaded) {
        if (!result.ok() || !result.plugin) continue;
        LoadedPlugin* plugin = result.plugin.get();
        const std::string caption =
            plugin->menuEntry ? plugin->menuEntry->caption : plugin->object().Info_Name();
        QIcon icon;
        if (plugin->menuEntry && plugin->menuEntry->pictureIndex > 0) {
            const auto& pictures = m_session.server->imageList()->pictures();
            const auto index = static_cast<std::size_t>(plugin->menuEntry->pictureIndex - 1);
            if (index < pictures.size()) icon = iconOf(pictures[index]);
        }
        auto* action = new QAction(icon, QString::fromStdString(caption), this);
        action->setObjectName(QStringLiteral("plugin%1").arg(plugin->pluginId()));
        action->setToolTip(QString::fromStdString(plugin->object().Info_Description()));
        connect(action, &QAction::triggered, this, [plugin] {
            std::string parameter;
            try {
                plugin->object().Message(2, parameter);
            } catch (...) {
                const Failure failure = currentFailure(std::current_exception());
                std::fprintf(stderr, "velmora: %s\n", failure.description().c_str());
            }
        });
        plugins->addAction(action);
        if (toolbar) toolbar->addAction(action);
        m_actions.push_back(action);
    }
    if (m_actions.empty())
        plugins->addAction(QStringLiteral("(keine PlugIns geladen)"))->setEnabled(false);
}

}  // namespace velmora::host::qt
