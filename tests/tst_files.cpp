// The audio file page through the window: real LAME, the device simulator as the device.
#include "files/devicefilename.h"
#include "files/filespage.h"
#include "support/memory.h"
#include "support/tonefiles.h"
#include "support/windowfixture.h"

#include <QCryptographicHash>
#include <QFile>
#include <QJsonDocument>
#include <QLineEdit>
#include <QListWidget>
#include <QProcess>
#include <QProgressBar>
#include <QPushButton>
#include <QTextBrowser>
#include <QtEndian>
#include <QtTest>

namespace
{

// An encoder in the working directory, where the program looks first.
void fakeEncoder(const QByteArray &script)
{
    // The relative path puts the script in the process's working directory. Opening for writing
    // truncates, so the script of an earlier data row is replaced, not appended to.
    QFile f("lame");
    f.open(QIODevice::WriteOnly);
    // A shell "for" without a list walks the arguments, so $target ends up as the last one. The
    // scripts use it as the output path the page asked for.
    f.write("#!/bin/sh\nfor a; do target=$a; done\n" + script + "\n");
    f.close();
    // A newly written file has no execute bit, and without it the script could not be started as a
    // program.
    f.setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
}

} // namespace

// One fixture and one music folder serve the whole run, while the window and the device state are
// set up anew for each test and each data row. Files put into the music folder by one test are
// still there for the next.
class TestFiles : public QObject
{
    Q_OBJECT
    WindowFixture f{"127.0.0.35"};
    QTemporaryDir music;

    // Looked up on each call: cleanup() destroys the window, so a pointer kept from one test to
    // the next would dangle.
    QListWidget *list() const { return f.child<QListWidget>("listWidget_filelist"); }
    QStringList listed() const
    {
        // Rows are collected from top to bottom, so a comparison with listed() checks the order as
        // well as the names.
        QStringList out;
        for (int i = 0; i < list()->count(); ++i)
            out << list()->item(i)->text();
        return out;
    }
    bool pageIsReset() const
    {
        // isHidden() asks for the widget's own hidden state, so the result does not depend on
        // whether the page around it is on screen.
        return f.child("label_updateinfo")->isHidden() &&
               f.child("progressBar_upload")->isHidden() &&
               f.child("pushButton_upload")->isEnabled() &&
               f.child<QProgressBar>("progressBar_upload")->value() == 0;
    }
    QString song(const QString &name)
    {
        const QString path = music.filePath(name);
        // Made on first use only. A file that already has this name is returned with whatever
        // content it has.
        if (!QFile::exists(path))
            makeToneMp3(path);
        return path;
    }
    void upload(const QString &path, const char *button = "pushButton_upload")
    {
        // The name is queued before the click, so it is there when the page asks for a file. An
        // empty path plays the part of a cancelled dialog.
        f.prompts.nextFileNames << path;
        f.click(button);
    }

private slots:
    void initTestCase()
    {
        QVERIFY(f.sim->started());
        // Made before the first test, and a failure here stops the whole run, so later calls of
        // song("tone.mp3") find the file in place.
        QVERIFY(makeToneMp3(music.filePath("tone.mp3")));
    }
    void init()
    {
        f.reset();
        // The device starts without files and before the window opens, so the page's first list is
        // empty and no name counts as a duplicate.
        f.sim->setState({{"files", QJsonArray()}});
        QVERIFY(f.openWithDevice());
    }
    // Runs after failed tests too, so no window with a pending upload reaches the next test.
    void cleanup() { f.window.reset(); }

    void transcodedUploadKeepsAChineseName()
    {
        const QString path = song("广播操.mp3");
        upload(path);
        // Checked straight after the click with no waiting: the page has to lock the button within
        // the click itself, before the encoder is done.
        QVERIFY(!f.child("pushButton_upload")->isEnabled());
        QVERIFY(f.waitForRequests("/user/uploadfile", 1));
        // The whole list is compared, so a second box, such as one from the list refresh that
        // follows, would fail here.
        QTRY_COMPARE(f.prompts.texts(), QStringList{"广播操.mp3 上传成功"});
        QTRY_COMPARE(listed(), QStringList{"广播操"});
        // Role 1001 carries the device's own name for the file, next to the text shown. The next
        // line turns it back into the shown text, without the extension.
        QCOMPARE(list()->item(0)->data(1001).toString(), QString("5bm@5pKt5pON.mp3"));
        QCOMPARE(decodeDeviceName(list()->item(0)->data(1001).toString()), QString("广播操"));
        QVERIFY(pageIsReset());
        QCOMPARE(f.window->cursor().shape(), Qt::ArrowCursor);
        // The second part of the form, index 1, is the one with the file. The simulator records
        // its file name, size and md5.
        const QJsonObject part = f.sim->requestsTo("/user/uploadfile")[0]
                                     .toObject()
                                     .value("parts")
                                     .toArray()[1]
                                     .toObject();
        // The device is sent the name the user chose, with its extension, not the scratch name the
        // encoder wrote to.
        QCOMPARE(part.value("filename").toString(), QString("广播操.mp3"));
        QVERIFY(part.value("size").toInt() > 1000);
        // The encoder's command line and the names went to the log.
        const QString log = f.child<QTextBrowser>("textBrowser_uploadfiletext")->toPlainText();
        // The folder after "enc-" differs between runs, hence a pattern. MultilineOption lets ^
        // and $ match at each log line, so the path must fill a line of its own.
        QVERIFY(
            log.contains(QRegularExpression("^\\./audiofile/enc-\\w+/5bm@5pKt5pONLm1wMw==\\.mp3$",
                                            QRegularExpression::MultilineOption)));
        // The log joins the arguments with "|". This also pins the plain upload button to 128
        // kbit/s at a constant rate.
        QVERIFY(log.contains("|--resample|44.1|-b|128|--id3v1-only|--cbr|-o|"));
        // Nothing of the upload stays in the work folder: no encoding, no copy.
        QTRY_COMPARE(QDir("audiofile").entryList(QDir::AllEntries | QDir::NoDotAndDotDot),
                     QStringList());
        QCOMPARE(f.page<FilesPage>()->lastDir(), music.path());
    }

    void lowerBitratesAndTheSameFileTwice()
    {
        const QString path = song("tone.mp3");
        upload(path, "pushButton_upload_3");
        QTRY_COMPARE(f.prompts.texts(), QStringList{"tone.mp3 上传成功"});
        // Gone from the device, then uploaded again at 64 kbit/s: the old scratch copy and
        // the old encoding do not stand in the way.
        f.sim->setState({{"files", QJsonArray{QJsonObject{{"utf8name", "other"},
                                                          {"base64name", "b3RoZXI=.mp3"}}}}});
        f.click("pushButton_shuaxinfile");
        QTRY_COMPARE(listed(), QStringList{"other"});
        // The device's list no longer holds "tone", so the duplicate check lets the same file
        // through again.
        upload(path, "pushButton_upload_2");
        QVERIFY(f.waitForRequests("/user/uploadfile", 2));
        // Three boxes: the first upload, the refresh button's own message and the second upload.
        // That is why the upload's text is at index 2.
        QTRY_COMPARE(f.prompts.texts().size(), 3);
        QCOMPARE(f.prompts.texts()[2], QString("tone.mp3 上传成功"));
        const QJsonArray uploads = f.sim->requestsTo("/user/uploadfile");
        // Reads the size of the file part of upload i, where 0 is the run at 32 kbit/s and 1 the
        // run at 64.
        const auto sizeOf = [&](int i) {
            return uploads[i]
                .toObject()
                .value("parts")
                .toArray()[1]
                .toObject()
                .value("size")
                .toInt();
        };
        QVERIFY(sizeOf(1) > sizeOf(0)); // 64 kbit/s is bigger than 32
    }

    void choosingAFile_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<bool>("sent");
        QTest::newRow("upper-case extension") << "song.MP3" << true;
        QTest::newRow("wav") << "song.wav" << false;
        QTest::newRow("cancelled") << "" << false;
    }
    void choosingAFile()
    {
        QFETCH(QString, name);
        QFETCH(bool, sent);
        // The cancelled row hands over a null path rather than the music folder, which
        // filePath("") would give.
        const QString path = name.isEmpty() ? QString() : music.filePath(name);
        // All rows copy the same MP3 data, so the wav row can be turned down only for its
        // extension, not for its content.
        if (!name.isEmpty())
            QFile::copy(song("tone.mp3"), path);
        upload(path);
        if (sent) {
            QVERIFY(f.waitForRequests("/user/uploadfile", 1));
            QTRY_COMPARE(f.prompts.texts(), QStringList{name + " 上传成功"});
        } else {
            // Something that must not happen cannot be waited for, so an unwanted request or box
            // gets 300 ms to show up.
            QTest::qWait(300);
            QVERIFY(f.sim->requestsTo("/user/uploadfile").isEmpty());
            QVERIFY(f.prompts.shown.isEmpty());
        }
        QVERIFY(pageIsReset());
    }

    // One rule for "the device took it": a reply without res is taken, res:false is not.
    void uploadReplies_data()
    {
        QTest::addColumn<QByteArray>("body");
        QTest::addColumn<QString>("box");
        QTest::newRow("no res") << QByteArray(R"({"filename":"tone.mp3"})") << "tone.mp3 上传成功";
        QTest::newRow("res true") << QByteArray(R"({"res":true,"filename":"tone.mp3"})")
                                  << "tone.mp3 上传成功";
        QTest::newRow("res false")
            << QByteArray(R"({"res":false,"info":"存储已满"})") << "上传失败：存储已满";
    }
    void uploadReplies()
    {
        QFETCH(QByteArray, body);
        QFETCH(QString, box);
        f.sim->canned("/user/uploadfile", body);
        // This button sends the file as it is, so no encoder takes part and the box depends on the
        // canned reply alone.
        upload(song("tone.mp3"), "pushButton_uploadsrc");
        QTRY_VERIFY(!f.prompts.texts().isEmpty());
        QCOMPARE(f.prompts.texts().first(), box); // the list refresh may follow
        QVERIFY(pageIsReset());
    }

    // An upload to device A that fails after the window went over to B leaves B's upload, on
    // its way meanwhile, alone: the page stays busy with it and its box is the one shown.
    void anUploadToThePreviousDeviceFailsLate()
    {
        // A second simulator on another loopback address stands for device B. It is local, so it
        // ends with this test.
        SimProcess other("127.0.0.135");
        QVERIFY(other.started());
        other.setState({{"files", QJsonArray()}});
        f.sim->canned("/user/uploadfile", "{}", 1, 1000, 1, 500);
        upload(song("tone.mp3"), "pushButton_uploadsrc");
        // The window may move on only once A holds the request. Otherwise the upload to A might
        // not be on its way yet.
        QVERIFY(f.waitForRequests("/user/uploadfile", 1));
        f.child<QLineEdit>("lineEdit_lm_ip")->setText(other.address());
        f.click("pushButton_lm_sv_ip");
        other.canned("/user/uploadfile", R"({"res":true,"filename":"tone.mp3"})", 1, 2500);
        // Boxes raised by switching devices are dropped, so from here on the list holds only what
        // the two uploads cause.
        f.prompts.shown.clear();
        upload(song("tone.mp3"), "pushButton_uploadsrc");
        // B is not the fixture's own simulator, so its requests are polled directly.
        QVERIFY(QTest::qWaitFor([&] { return other.requestsTo("/user/uploadfile").size() == 1; }));
        QTest::qWait(1500); // A has answered by now
        // The button would be enabled again if A's late failure had reset the page while B's
        // upload is still running.
        QVERIFY(!f.child("pushButton_upload")->isEnabled());
        QCOMPARE(f.prompts.texts(), QStringList());
        QTRY_VERIFY_WITH_TIMEOUT(!f.prompts.texts().isEmpty(), 10000);
        QCOMPARE(f.prompts.texts().first(), QString("tone.mp3 上传成功"));
        QVERIFY(pageIsReset());
    }

    // A reply that is no JSON still ends the upload: the page and the pointer come back, and
    // the box says why.
    void anUnreadableUploadReply()
    {
        f.sim->canned("/user/uploadfile", "<html>502 Bad Gateway</html>");
        upload(song("tone.mp3"));
        // Encoding comes before the transfer here, so the wait is longer than the 5 s that QTRY
        // macros use by default.
        QTRY_VERIFY_WITH_TIMEOUT(!f.prompts.texts().isEmpty(), 20000);
        QCOMPARE(f.prompts.texts().first(), QString("上传失败：设备的回复无法读取"));
        QVERIFY(pageIsReset());
        QCOMPARE(f.window->cursor().shape(), Qt::ArrowCursor);
    }

    // A name of 70 Chinese characters (214 bytes) is encoded and uploaded under its own name.
    void aLongNameIsTranscoded()
    {
        // Each character takes 3 bytes in UTF-8: 70 * 3 + 4 = 214, which fits the usual limit of
        // 255 bytes for a file name. Base64 would make it 72 * 4 = 288 and no longer fit, so such
        // a scratch name could not be created.
        const QString name = QString(70, QChar(0x58f0)) + ".mp3";
        QVERIFY(QFile::copy(song("tone.mp3"), music.filePath(name)));
        upload(music.filePath(name));
        QTRY_COMPARE_WITH_TIMEOUT(f.prompts.texts(), QStringList{name + " 上传成功"}, 20000);
        const QJsonObject part = f.sim->requestsTo("/user/uploadfile")[0]
                                     .toObject()
                                     .value("parts")
                                     .toArray()[1]
                                     .toObject();
        QCOMPARE(part.value("filename").toString(), name);
    }

    void deleteRefused()
    {
        f.sim->setState(
            {{"files", QJsonArray{QJsonObject{{"utf8name", "a"}, {"base64name", "YQ==.mp3"}}}}});
        // Called directly, the refresh shows no success box, unlike the refresh button. The
        // comparison below can therefore expect the refusal alone.
        f.page<FilesPage>()->flash_filelist();
        QTRY_COMPARE(listed(), QStringList{"a"});
        // The count before the delete is the base for the check that a refusal triggers no new
        // list request.
        const int lists = f.sim->requestsTo("/user/listfile").size();
        f.sim->canned("/user/deletefile", "{\"res\":false,\"info\":\"文件正在播放\"}");
        list()->item(0)->setSelected(true);
        f.click("pushButton_delfile");
        QTRY_COMPARE(f.prompts.texts(), QStringList{"文件正在播放"});
        QTest::qWait(300);
        QCOMPARE(f.prompts.texts(), QStringList{"文件正在播放"});
        QCOMPARE(f.sim->requestsTo("/user/listfile").size(), lists);
        QCOMPARE(listed(), QStringList{"a"});
    }

    void duplicateCheck()
    {
        f.sim->setState({{"files", QJsonArray{QJsonObject{{"utf8name", "song.mp3"},
                                                          {"base64name", "x.mp3"}}}}});
        f.page<FilesPage>()->flash_filelist();
        QTRY_COMPARE(listed(), QStringList{"song.mp3"});
        QFile::copy(song("tone.mp3"), music.filePath("song.mp3"));
        upload(music.filePath("song.mp3")); // an item "song.mp3" does not block it
        QTRY_COMPARE(f.prompts.texts(), QStringList{"song.mp3 上传成功"});
        // The upload adds an item next to "song.mp3", because the new file is listed without its
        // extension.
        QTRY_COMPARE(listed().size(), 2);
        QVERIFY(listed().contains("song")); // now an item "song" does
        upload(music.filePath("song.mp3"));
        // No waiting: the duplicate is found in the list on screen, within the click, without
        // asking the device.
        QCOMPARE(f.prompts.texts().last(), QString("机器内已经有了这个音频文件"));
        QCOMPARE(f.prompts.shown.last().title, QString("提示"));
        QVERIFY(pageIsReset());
        QTest::qWait(200);
        // One request in all, from the first upload; the second attempt never reached the device.
        QCOMPARE(f.sim->requestsTo("/user/uploadfile").size(), 1);
    }

    // Whatever lies in the work folder, only a clean run's own output is uploaded.
    void encoderFailureIsNeverUploaded_data()
    {
        QTest::addColumn<QByteArray>("encoder"); // "" = the real one
        QTest::addColumn<QString>("leftOver");   // a file left by an earlier upload
        QTest::newRow("fails") << QByteArray() << "";
        QTest::newRow("fails, older file of the final name") << QByteArray() << "song.mp3";
        QTest::newRow("exit 0 without output, old target")
            << QByteArray("exit 0") << encodeDeviceName("song.mp3");
        // ":" does nothing, but its redirection creates the target with no bytes, so exit code and
        // file both exist and only the size is wrong.
        QTest::newRow("exit 0 with empty output") << QByteArray(": > \"$target\"; exit 0") << "";
        // The shell kills itself after writing, so the encoder ends by a signal, with data in
        // place and no exit code of its own.
        QTest::newRow("output, then killed")
            << QByteArray("echo data > \"$target\"; kill -9 $$") << "";
        QTest::newRow("output, then exit 1") << QByteArray("echo data > \"$target\"; exit 1") << "";
    }
    void encoderFailureIsNeverUploaded()
    {
        QFETCH(QByteArray, encoder);
        QFETCH(QString, leftOver);
        if (!encoder.isEmpty())
            fakeEncoder(encoder);
        QDir().mkpath("audiofile");
        if (!leftOver.isEmpty()) {
            // The file object lives only in this block, so the content is flushed and closed
            // before the upload starts.
            QFile old("audiofile/" + leftOver);
            QVERIFY(old.open(QIODevice::WriteOnly));
            old.write("an older encoding");
        }
        const QString bad = music.filePath("song.mp3");
        QFile file(bad);
        QVERIFY(file.open(QIODevice::WriteOnly));
        // 5000 bytes that are no audio make the real encoder fail. The fake ones do not read them.
        file.write(QByteArray(5000, '\x01'));
        file.close();
        upload(bad);
        QTRY_COMPARE(f.prompts.texts(), QStringList{"转码失败，文件不能正常编解码"});
        QVERIFY(pageIsReset());
        QCOMPARE(f.window->cursor().shape(), Qt::ArrowCursor);
        QTest::qWait(200);
        QVERIFY(f.sim->requestsTo("/user/uploadfile").isEmpty());
        QVERIFY(f.page<FilesPage>()->encodingJobs().isEmpty());
        // Nothing half-written is left behind.
        QCOMPARE(QDir("audiofile").entryList({"enc-*"}, QDir::Dirs), QStringList());
    }

    // Two transcoding uploads at once keep their own names, files and encoders.
    void overlappingUploadsDoNotCross()
    {
        const QString low = music.filePath("低音.mp3");
        const QString high = music.filePath("high.mp3");
        // The two tones differ, so their encodings do too, and the md5 sums below can tell whether
        // the files were swapped.
        QVERIFY(makeToneMp3(low, 1, 220));
        QVERIFY(makeToneMp3(high, 1, 880));
        upload(low, "pushButton_upload_3");
        upload(high, "pushButton_upload_2"); // before the first encoder has ended
        QCOMPARE(f.page<FilesPage>()->encodingJobs().size(), 2);
        QTRY_COMPARE_WITH_TIMEOUT(f.prompts.texts().size(), 2, 20000);
        QStringList boxes = f.prompts.texts();
        // Either encoder may finish first. Sorted by code unit, "high" comes before "低音".
        boxes.sort();
        QCOMPARE(boxes, (QStringList{"high.mp3 上传成功", "低音.mp3 上传成功"}));
        // Keyed by file name: had both uploads gone out under one name, the map would hold one
        // entry instead of two.
        QMap<QString, QString> sent; // file name -> md5
        for (const QJsonValue &r : f.sim->requestsTo("/user/uploadfile")) {
            const QJsonObject part = r.toObject().value("parts").toArray()[1].toObject();
            sent.insert(part.value("filename").toString(), part.value("md5").toString());
        }
        QCOMPARE(sent.size(), 2);
        QVERIFY(sent.value("低音.mp3") != sent.value("high.mp3"));
        QVERIFY(f.page<FilesPage>()->encodingJobs().isEmpty());
    }

    void transferFailureGivesThePointerBack()
    {
        f.sim->canned("/user/uploadfile", "{\"res\":true,\"filename\":\"x\"}", 1, 0, 1, 200, 3);
        upload(song("tone.mp3"));
        QVERIFY(f.waitForRequests("/user/uploadfile", 1));
        QTRY_VERIFY(f.prompts.texts().contains("无法访问 网络设备"));
        QVERIFY(pageIsReset());
        QCOMPARE(f.window->cursor().shape(), Qt::ArrowCursor);
    }

    void closingTheWindowStopsTheEncoder()
    {
        // exec replaces the shell with sleep under the same process id, so the id in the file is
        // that of the process the page started.
        fakeEncoder("echo $$ > encoder.pid; exec sleep 60");
        upload(song("tone.mp3"));
        // Waits for content, not for the file: the shell creates it empty before echo writes the
        // id.
        QTRY_VERIFY(QFileInfo("encoder.pid").size() > 0);
        QFile pidFile("encoder.pid");
        QVERIFY(pidFile.open(QIODevice::ReadOnly));
        const QString proc = "/proc/" + QString::fromLatin1(pidFile.readAll().trimmed());
        QVERIFY(QFileInfo::exists(proc));
        f.window.reset();
        // The /proc entry goes away only when the process has ended and been reaped, so the check
        // is repeated until then.
        QTRY_VERIFY(!QFileInfo::exists(proc));
    }

    void listRepliesAndDelete()
    {
        f.sim->setState(
            {{"files", QJsonArray{QJsonObject{{"utf8name", "a"}, {"base64name", "YQ==.mp3"}},
                                  QJsonObject{{"utf8name", "b"}, {"base64name", "Yg==.mp3"}}}}});
        f.click("pushButton_shuaxinfile");
        QTRY_COMPARE(f.prompts.texts(), QStringList{"获取成功了"});
        QCOMPARE(f.prompts.shown[0].title, QString("信息"));
        QCOMPARE(listed(), (QStringList{"a", "b"}));
        // A reply without a list leaves the list on screen.
        f.sim->canned("/user/listfile", "{\"res\":true}");
        f.page<FilesPage>()->flash_filelist();
        QTRY_COMPARE(f.prompts.texts().size(), 2);
        QCOMPARE(f.prompts.texts()[1], QString("没有音频文件1"));
        QCOMPARE(listed(), (QStringList{"a", "b"}));
        // Nothing selected: nothing sent.
        list()->clearSelection();
        f.click("pushButton_delfile");
        QTest::qWait(200);
        QVERIFY(f.sim->requestsTo("/user/deletefile").isEmpty());
        list()->item(1)->setSelected(true);
        f.click("pushButton_delfile");
        QVERIFY(f.waitForRequests("/user/deletefile", 1));
        // The delete request names the file by its device name, not by the "b" on screen.
        QCOMPARE(partsOf(f.sim->requestsTo("/user/deletefile")[0].toObject()),
                 (QList<QPair<QString, QString>>{{"filename", "Yg==.mp3"}}));
        QTRY_COMPARE(listed(), QStringList{"a"});
        QCOMPARE(f.prompts.texts()[2], QString(" 删除成功"));
        // The last file deleted: the device's empty list empties the page's, so the file can
        // be uploaded again.
        list()->item(0)->setSelected(true);
        f.click("pushButton_delfile");
        // Five boxes by now: the refresh, the reply without a list, two deletions and the empty
        // list after the second one.
        QTRY_COMPARE(f.prompts.texts().size(), 5);
        QCOMPARE(f.prompts.texts().mid(3), (QStringList{" 删除成功", "没有音频文件2"}));
        QCOMPARE(listed(), QStringList());
    }

    void largeUnconvertedUploadIsStreamed()
    {
        const QString big = music.filePath("big.mp3");
        QFile file(big);
        QVERIFY(file.open(QIODevice::WriteOnly));
        // resize() sets the length without writing data, so a file of 200 MiB is made quickly.
        QVERIFY(file.resize(200LL << 20));
        file.close();
        // VmHWM is the peak of resident memory and never falls, so the difference to a later
        // reading shows how far the upload raised it.
        const long before = statusKb("VmHWM");
        upload(big, "pushButton_uploadsrc");
        QCOMPARE(f.child<QProgressBar>("progressBar_upload")->value(), 50);
        // Waits on the page only: asking the simulator meanwhile would slow the upload.
        QTRY_COMPARE_WITH_TIMEOUT(f.prompts.texts(), QStringList{"big.mp3 上传成功"}, 60000);
        const QJsonObject part = f.sim->requestsTo("/user/uploadfile")[0]
                                     .toObject()
                                     .value("parts")
                                     .toArray()[1]
                                     .toObject();
        // JSON numbers are doubles, which hold whole numbers up to 2^53 exactly, so no byte is
        // lost in the comparison.
        QCOMPARE(qint64(part.value("size").toDouble()), 200LL << 20);
        const long grown = statusKb("VmHWM") - before;
#ifdef __SANITIZE_ADDRESS__
        const long limit = 1024 * 1024; // the sanitizer's quarantine holds freed memory
#else
        // In kB, so 64 MiB: far below the 200 MiB file, and an upload that read it whole into
        // memory would exceed it.
        const long limit = 64 * 1024;
#endif
        QVERIFY2(grown < limit, qPrintable(QString("peak grew by %1 kB").arg(grown)));
        // Removed now, since the music folder is kept until the end of the run.
        file.remove();
    }
};

QTEST_MAIN(TestFiles)
#include "tst_files.moc"
