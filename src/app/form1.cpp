// SPDX-License-Identifier: MIT
#include "form1.h"

#include "appicon.h"
#include "core/errors/errortrap.h"
#include "core/filelist/filelistmodel.h"
#include "core/main/conversions.h"
#include "core/main/fileutils.h"
#include "core/main/settingsstore.h"
#include "core/options/outputfolders.h"
#include "core/samples/samplefiles.h"
#include "cursorfile.h"
#include "optionbutton.h"
#include "platform/shell.h"
#include "surfacecolours.h"
#include "twips.h"
#include "windowstyle.h"

#include <QApplication>
#include <QCloseEvent>
#include <QGroupBox>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QMouseEvent>
#include <QProgressBar>
#include <QPushButton>
#include <QRadioButton>
#include <QRandomGenerator>
#include <QSlider>
#include <cstdlib>

namespace {

const QString ProductTitle = QStringLiteral("Wrenfield");
const QString LoadLocation = QStringLiteral("in Plover2021/08/31.Form1.Form_Load ");
// The project's home page (an example address until Wrenfield has a public home).
const QString HomePage = QStringLiteral(WRENFIELD_HOMEPAGE_URL);
constexpr qint64 MaxSkinBytes = 1 << 20;

// Collects Qt's warnings while a style sheet is tried, to tell one that does not parse.
class StyleSheetWarnings
{
public:
    StyleSheetWarnings()
    {
        s_current = this;
        m_previous = qInstallMessageHandler(&StyleSheetWarnings::handle);
    }
    ~StyleSheetWarnings()
    {
        qInstallMessageHandler(m_previous);
        s_current = nullptr;
    }
    StyleSheetWarnings(const StyleSheetWarnings &) = delete;
    StyleSheetWarnings &operator=(const StyleSheetWarnings &) = delete;

    bool parseFailed() const { return m_parseFailed; }

private:
    static void handle(QtMsgType type, const QMessageLogContext &context, const QString &message)
    {
        if (s_current && message.contains(QStringLiteral("Could not parse"))) {
            s_current->m_parseFailed = true;
            return;
        }
        if (s_current && s_current->m_previous)
            s_current->m_previous(type, context, message);
    }

    static inline StyleSheetWarnings *s_current = nullptr;
    QtMessageHandler m_previous = nullptr;
    bool m_parseFailed = false;
};

// The skin: a Qt style sheet. Throws RuntimeError when the file cannot be read or is not a
// style sheet.
QString readSkin(const QString &path)
{
    const QByteArray bytes = Main::ReadFileBytes(path, MaxSkinBytes);
    const QString sheet = QString::fromUtf8(bytes);
    if (bytes.contains('\0') || sheet.contains(QChar::ReplacementCharacter))
        throw RuntimeError(321);
    // Qt only warns about a sheet it cannot parse, and only when a widget takes it.
    StyleSheetWarnings warnings;
    QWidget probe;
    probe.setStyleSheet(sheet);
    probe.ensurePolished();
    if (warnings.parseFailed())
        throw RuntimeError(321);
    return sheet;
}

QPushButton *makeButton(QWidget *parent, const QString &caption, QRect geometry)
{
    auto *button = new QPushButton(caption, parent);
    button->setGeometry(geometry);
    QFont font(QStringLiteral("Arial"));
    font.setPointSizeF(11.25);
    font.setBold(true);
    button->setFont(font);
    // Enter presses the focused button as Space does; Qt gives that to buttons in dialogs only.
    button->setAutoDefault(true);
    return button;
}

} // namespace

Form1::Form1(Form1Services services, QWidget *parent)
    : QWidget(parent)
    , m_services(services)
    , m_run(services.helpers)
{
    createControls();
    applyDesignedLook();
    orderTabStops();
    describeControls();
    connectSignals();
    watchPointerMoves();
    Form_Load();
}

Form1::~Form1() = default;

void Form1::createControls()
{
    setFixedSize(twips(8040), twips(8115));

    PushButton7 = makeButton(this, QStringLiteral("Help"), twipsRect(120, 120, 7800, 405));
    m_fileList = new FileListModel(this);
    ListView1 = new ListView(this);
    ListView1->setGeometry(twipsRect(120, 630, 7800, 2535));
    ListView1->setModel(m_fileList);
    ListView1->setHeaderHidden(true); // until start-up adds the column
    ListView1->setEvents(this);
    ListView1->setToolTip(
        QStringLiteral("Drag and drop files here. Double-click item to remove it. Move | line to "
                       "right and out of window to reveal full names."));

    PushButton1 = makeButton(this, QStringLiteral("Add TIFF File(s)"), twipsRect(120, 3250, 3840, 405));
    PushButton3 = makeButton(
        this, QStringLiteral("Add All TIFF File(s) In Folder"), twipsRect(4080, 3250, 3840, 405));
    PushButton4 = makeButton(this, QStringLiteral("Clear List"), twipsRect(120, 3760, 3840, 405));
    PushButton5
        = makeButton(this, QStringLiteral("Load Sample/Example Files"), twipsRect(4080, 3760, 3840, 405));

    Frame3 = new QGroupBox(QStringLiteral("BMP Quality"), this);
    Frame3->setGeometry(twipsRect(120, 4220, 7800, 855));
    Slider1 = new QSlider(Qt::Horizontal, Frame3);
    Slider1->setGeometry(twipsRect(540, 300, 6555, 315));
    Slider1->setRange(0, 100);
    Slider1->setSingleStep(1);
    Slider1->setPageStep(10);
    Slider1->setTickPosition(QSlider::TicksBelow);
    Slider1->setTickInterval(25); // the quality classes change at 25, 50 and 75
    Label2 = new QLabel(QStringLiteral("Min."), Frame3);
    Label2->setGeometry(twipsRect(150, 360, 375, 195));
    Label3 = new QLabel(QStringLiteral("Max."), Frame3);
    Label3->setGeometry(twipsRect(7170, 345, 405, 225));

    Frame2 = new QGroupBox(QStringLiteral("Save Option"), this);
    Frame2->setGeometry(twipsRect(120, 5130, 7800, 1815));
    Option1 = new OptionButton(QStringLiteral("Save results to this folder:"), Frame2);
    Option1->setGeometry(twipsRect(240, 300, 3615, 255));
    Frame4 = new QGroupBox(Frame2);
    Frame4->setGeometry(twipsRect(480, 510, 6840, 810));
    Text1 = new QLineEdit(Frame4);
    Text1->setGeometry(twipsRect(240, 300, 5670, 345));
    PushButton6 = makeButton(Frame4, QStringLiteral("..."), twipsRect(6000, 300, 600, 345));
    Option2 = new OptionButton(QStringLiteral("Save results in folder of original file"), Frame2);
    Option2->setGeometry(twipsRect(240, 1410, 3615, 255));
    // The first option's foot reaches into the folder frame's white top margin: the option
    // lies on top, so its focus frame shows whole.
    Option1->raise();
    Option1->setChecked(true);

    PushButton2 = makeButton(this, QStringLiteral("Start Converting"), twipsRect(120, 7070, 7800, 405));
    ProgressBar1 = new QProgressBar(this);
    ProgressBar1->setGeometry(twipsRect(120, 7590, 7800, 405));
    ProgressBar1->setRange(0, 100);
    ProgressBar1->setValue(0);
    ProgressBar1->setTextVisible(true);
    ProgressBar1->setAlignment(Qt::AlignCenter);
    ProgressBar1->setFormat(QStringLiteral("Progress Bar"));
}

void Form1::applyDesignedLook()
{
    QFont font(QStringLiteral("Arial"), 9);
    font.setBold(true);
    for (QWidget *w : std::initializer_list<QWidget *> { this, ListView1, Frame2, Frame3, Frame4, Slider1,
             Label2, Label3, Option1, Option2, Text1, ProgressBar1 })
        w->setFont(font);
    // Owned by the window and made after the controls that use it, so it goes after them.
    auto *windowStyle = new WindowStyle;
    windowStyle->setParent(this);
    for (QWidget *w :
        std::initializer_list<QWidget *> { Frame2, Frame3, Frame4, Option1, Option2, ListView1, PushButton1,
            PushButton2, PushButton3, PushButton4, PushButton5, PushButton6, PushButton7, Slider1 })
        w->setStyle(windowStyle);
    // White backgrounds for the window, frames, labels, option buttons and slider, with the
    // design's black for their text (and the focus frames drawn in it), whatever the desktop's
    // text colour is. The window itself draws no text: its children that follow the desktop
    // keep their own text colours.
    for (QWidget *w : std::initializer_list<QWidget *> {
             this, Frame2, Frame3, Frame4, Label2, Label3, Option1, Option2, Slider1 }) {
        if (w == this)
            SurfaceColours::fixBackground(w, Qt::white);
        else
            SurfaceColours::fix(
                w, Qt::white, SurfaceColours::DesignedText, SurfaceColours::DesignedDisabledText);
        w->setBackgroundRole(QPalette::Window); // buttons would fill with the button colour
        w->setAutoFillBackground(true);
    }
    for (QRadioButton *option : { Option1, Option2 })
        SurfaceColours::fixIndicator(
            option, Qt::white, SurfaceColours::DesignedText, SurfaceColours::DesignedDisabledText);
    // The list would take the window's white for its header's empty end and its scroll bars.
    SurfaceColours::groundOnBase(ListView1);
}

void Form1::connectSignals()
{
    connect(PushButton1, &QPushButton::clicked, this, &Form1::PushButton1_Click);
    connect(PushButton2, &QPushButton::clicked, this, &Form1::PushButton2_Click);
    connect(PushButton3, &QPushButton::clicked, this, &Form1::PushButton3_Click);
    connect(PushButton4, &QPushButton::clicked, this, &Form1::PushButton4_Click);
    connect(PushButton5, &QPushButton::clicked, this, &Form1::PushButton5_Click);
    connect(PushButton6, &QPushButton::clicked, this, &Form1::PushButton6_Click);
    connect(PushButton7, &QPushButton::clicked, this, &Form1::PushButton7_Click);
    // The options exclude each other on their own; an arrow key moves to the other one and
    // clicks it.
    connect(Option1, &QRadioButton::clicked, this, &Form1::Option1_Click);
    connect(Option2, &QRadioButton::clicked, this, &Form1::Option2_Click);
    connect(Text1, &QLineEdit::textChanged, this, &Form1::Text1_Change);
    connect(Slider1, &QSlider::valueChanged, this, &Form1::Slider1_Change);
}

void Form1::Form_Load()
{
    ErrorTrap trap(m_services.prompts, LoadLocation);
    trap.run(100, [&] { setWindowTitle(ProductTitle); });
    trap.run(100, [&] { setWindowIcon(applicationIcon()); });
    trap.run(100, [&] { SetApplicationTitle(); });
    trap.run(102, [&] { ApplySkin(); });
    const QString hand = m_services.programFolder + QStringLiteral("/HAND-M.CUR");
    if (trap.test(104, [&] { return Main::FileExists(hand); })) {
        trap.run(106, [&] {
            m_handCursor = loadCursorFile(hand);
            if (!m_handCursor)
                throw RuntimeError(481);
        });
    }
    trap.run(108, [&] { MaybeOpenHomePage(); });

    const auto snapshotEmpty
        = [&] { return m_services.settings.read(QStringLiteral("Snapshot"), QString()).isEmpty(); };
    const auto build = [&] { Samples::BuildSampleList(m_services.settings, m_services.programFolder); };
    if (trap.test(110, snapshotEmpty))
        trap.run(110, build);
    if (trap.test(130, snapshotEmpty))
        trap.run(130, build);

    trap.run(132, [&] {
        m_fileList->setHeaderText(QStringLiteral("TIFF File(s)"));
        ListView1->setHeaderHidden(false);
    });
    trap.run(134, [&] { ListView1->header()->resizeSection(0, twips(7000)); });
    restoreOutputOptions(trap);
}

QString Form1::applicationTitleFor(const QString &productTitle)
{
    QString title = productTitle;
    do {
        const qsizetype blank = title.lastIndexOf(QLatin1Char(' '));
        if (blank < 0)
            break; // nothing to cut: the title stays whole
        title = title.left(blank);
    } while (title.size() > 40);
    return title;
}

void Form1::SetApplicationTitle()
{
    m_applicationTitle = applicationTitleFor(ProductTitle);
}

void Form1::ApplySkin()
{
    const QString skin = m_services.programFolder + QStringLiteral("/x/o.cjs");
    if (!Main::FileCanOpen(skin))
        return; // no skin: the designed white look stays
    // The desktop's button face, with the text colours the desktop pairs with it.
    const QPalette desktop = QApplication::palette();
    const QColor buttonFace = desktop.color(QPalette::Button);
    SurfaceColours::fixBackground(this, buttonFace);
    for (QWidget *w :
        std::initializer_list<QWidget *> { Frame2, Frame3, Frame4, Label2, Label3, Option1, Option2 })
        SurfaceColours::fix(w, buttonFace, desktop.color(QPalette::ButtonText),
            desktop.color(QPalette::Disabled, QPalette::ButtonText));
    setStyleSheet(readSkin(skin));
}

QString Form1::homePageAddress()
{
    return HomePage;
}

void Form1::MaybeOpenHomePage()
{
    const double r
        = m_services.randomDraw ? m_services.randomDraw() : QRandomGenerator::global()->generateDouble();
    const int n = static_cast<int>(r * 100) + 1;
    // The desktop's opener starts the browser on its own; whether it could is not our
    // business at start-up.
    if (n == 7)
        m_services.shell.openAddress(HomePage);
}

void Form1::restoreOutputOptions(ErrorTrap &trap)
{
    SettingsStore &settings = m_services.settings;
    trap.run(136, [&] {
        Text1->setText(settings.read(QStringLiteral("Text1"), OutputFolders::DefaultOutputFolder()));
    });
    trap.run(138, [&] {
        const int position = Conversions::roundHalfEven(
            Conversions::numericPrefix(settings.read(QStringLiteral("JPGQuality"), QStringLiteral("100"))));
        if (position < Slider1->minimum() || position > Slider1->maximum())
            throw RuntimeError(380);
        Slider1->setValue(position);
    });
    trap.run(140, [&] { Frame3->setTitle(QStringLiteral("BMP Quality = %1").arg(Slider1->value())); });
    // An option that restoring selects runs its click procedure, as a user's click would, so
    // the store ends up holding what the window shows. Clearing an option runs nothing: that
    // write would replace the other option's stored value before it is read.
    trap.run(142, [&] {
        const bool selected
            = Conversions::toBoolean(settings.read(QStringLiteral("Option1"), QStringLiteral("1")));
        if (setOptionState(Option1, selected) && selected)
            Option1_Click();
    });
    trap.run(144, [&] {
        const bool selected
            = Conversions::toBoolean(settings.read(QStringLiteral("Option2"), QStringLiteral("0")));
        if (setOptionState(Option2, selected) && selected)
            Option2_Click();
    });
    if (trap.test(146, [&] { return Option1->isChecked(); }))
        trap.run(148, [&] { Frame4->setEnabled(true); });
    else
        trap.run(150, [&] { Frame4->setEnabled(false); });
}

void Form1::watchPointerMoves()
{
    // Each control's moves go to its own procedure only: a move over a button must not also
    // reach the frame or window below it, whose procedure would undo the hand.
    for (QWidget *w : findChildren<QWidget *>())
        w->setAttribute(Qt::WA_NoMousePropagation);
    setMouseTracking(true);
    for (QWidget *w : std::initializer_list<QWidget *> { PushButton1, PushButton2, PushButton3, PushButton4,
             PushButton5, PushButton6, PushButton7, Frame2, Frame3, Frame4, Label2, Label3, Text1 }) {
        w->setMouseTracking(true);
        w->installEventFilter(this);
    }
}

bool Form1::eventFilter(QObject *watched, QEvent *event)
{
    if (event->type() == QEvent::MouseMove) {
        if (qobject_cast<QPushButton *>(watched))
            pushButtonMouseMove();
        else
            surfaceMouseMove();
    }
    return QWidget::eventFilter(watched, event);
}

void Form1::mouseMoveEvent(QMouseEvent *event)
{
    surfaceMouseMove();
    QWidget::mouseMoveEvent(event);
}

void Form1::pushButtonMouseMove()
{
    if (!busy())
        setMousePointer(99);
}

void Form1::surfaceMouseMove()
{
    if (!busy())
        setMousePointer(0);
}

void Form1::closeEvent(QCloseEvent *event)
{
    // Closing the window ends the program at once, also in the middle of a run: every setting
    // is already on disk, and a helper still running finishes on its own.
    event->accept();
    if (m_run.RunBusy() || m_longJobs > 0)
        std::_Exit(0);
}

FileList &Form1::fileList()
{
    return *m_fileList;
}

QStringList Form1::fileListEntries() const
{
    return m_fileList->entries();
}
