// The file page's batch upload through the window: real LAME, the device simulator as the
// device.
#include "files/filespage.h"
#include "files/uploadqueue.h"
#include "support/tonefiles.h"
#include "support/windowfixture.h"

#include <QComboBox>
#include <QDropEvent>
#include <QLineEdit>
#include <QListWidget>
#include <QMimeData>
#include <QProcess>
#include <QPushButton>
#include <QTableWidget>
#include <QtTest>

namespace
{

// Has mpg123 decode the file without playing it. The result is also false if mpg123 cannot be
// started or takes longer than 20 seconds.
bool decodes(const QString &path)
{
    QProcess mpg123;
    mpg123.start("mpg123", {"-q", "-t", path});
    return mpg123.waitForFinished(20000) && mpg123.exitCode() == 0;
}

// The bitrate index of the first MPEG-1 layer III frame header (5: 64 kbit/s).
int firstFrameBitrateIndex(const QString &path)
{
    // The file must begin with a frame: a tag at the front would give -1. The index is the upper
    // half of the third byte, so 0x50 gives 5.
    QFile f(path);
    f.open(QIODevice::ReadOnly);
    const QByteArray head = f.read(4);
    return head.size() == 4 && uchar(head[0]) == 0xff ? uchar(head[2]) >> 4 : -1;
}

} // namespace

class TestUploadQueue : public QObject
{
    Q_OBJECT
    WindowFixture f{"127.0.0.172"};
    QTemporaryDir music;
    QTemporaryDir sent; // what the device received, to be read again
    int sentCount = 0;

    QTableWidget *table() const { return f.child<QTableWidget>("tableWidget_uploadqueue"); }
    UploadQueue *queue() const { return f.window->findChild<UploadQueue *>(); }
    QStringList states() const
    {
        QStringList out;
        for (int i = 0; i < table()->rowCount(); ++i)
            out << table()->item(i, 2)->text();
        return out;
    }
    bool allEnded() const
    {
        for (int i = 0; i < queue()->size(); ++i)
            if (!UploadQueue::isFinal(queue()->entry(i).state))
                return false;
        return queue()->size() > 0;
    }
    QString song(const QString &name, int seconds = 1)
    {
        const QString path = music.filePath(name);
        if (!QFile::exists(path))
            makeToneMp3(path, seconds);
        return path;
    }
    QJsonObject deviceFile(const QString &name) const
    {
        for (const QJsonValue &v : f.sim->state().value("files").toArray())
            if (v.toObject().value("utf8name").toString() == name)
                return v.toObject();
        return {};
    }
    // The files the device received under that name, as they came, oldest first.
    QStringList received(const QString &fileName)
    {
        QStringList out;
        for (const QJsonValue &r : f.sim->requestsTo("/user/uploadfile")) {
            const QJsonObject part = r.toObject().value("parts").toArray()[1].toObject();
            if (part.value("filename").toString() != fileName)
                continue;
            QFile copy(sent.filePath(QString::number(sentCount++) + ".mp3"));
            copy.open(QIODevice::WriteOnly);
            copy.write(QByteArray::fromBase64(part.value("base64").toString().toLatin1()));
            out << copy.fileName();
        }
        return out;
    }
    // What the encodings left in the work folder.
    static QStringList leftovers()
    {
        QStringList out;
        QDirIterator it("audiofile", QDir::AllEntries | QDir::NoDotAndDotDot,
                        QDirIterator::Subdirectories);
        while (it.hasNext())
            out << it.next();
        return out;
    }
    // An encoder in the working directory (where the program looks first) that never ends.
    void stuckEncoder() const
    {
        QFile script("lame");
        script.open(QIODevice::WriteOnly);
        script.write("#!/bin/sh\nexec sleep 60\n");
        script.close();
        script.setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    }
    void drop(const QStringList &paths) const
    {
        QMimeData mime;
        QList<QUrl> urls;
        for (const QString &p : paths)
            urls << QUrl::fromLocalFile(p);
        mime.setUrls(urls);
        QWidget *page = f.child("tableWidget_uploadqueue")->parentWidget();
        QDragEnterEvent enter(QPoint(5, 5), Qt::CopyAction, &mime, Qt::LeftButton, {});
        QApplication::sendEvent(page, &enter);
        QVERIFY(enter.isAccepted());
        QDropEvent dropped(QPointF(5, 5), Qt::CopyAction, &mime, Qt::LeftButton, {});
        QApplication::sendEvent(page, &dropped);
    }

private slots:
    void initTestCase()
    {
        QVERIFY(f.sim->started());
        // song() does not look at the result of making a tone, so this is where a missing tool
        // shows up.
        QVERIFY(makeToneMp3(music.filePath("a.mp3")));
    }
    void init()
    {
        f.reset();
        // The device starts with one file, which lets a batch meet a name that exists already.
        f.sim->setState({{"files", QJsonArray{QJsonObject{{"utf8name", "已有"},
                                                          {"base64name", "5bey5pyJ.mp3"}}}}});
        QVERIFY(f.openWithDevice());
        f.page<FilesPage>()->flash_filelist();
        // Waiting here also keeps this list request out of the counts that the tests take later.
        QTRY_COMPARE(f.child<QListWidget>("listWidget_filelist")->count(), 1);
    }
    void cleanup() { f.window.reset(); }

    // Files queued for device A go to A after the window went over to B; the table says
    // which device each row is for.
    void rowsKeepTheirDevice()
    {
        SimProcess other("127.0.0.173");
        QVERIFY(other.started());
        f.sim->canned("/user/uploadfile", "{\"res\":true}", 1, 1000, 3);
        f.child<QComboBox>("comboBox_upload_bitrate")->setCurrentIndex(3); // as they are
        const QString b = music.filePath("b.mp3"), c = music.filePath("c.mp3");
        QFile::copy(song("a.mp3"), b);
        QFile::copy(song("a.mp3"), c);
        drop({song("a.mp3"), b, c});
        f.child<QLineEdit>("lineEdit_lm_ip")->setText(other.address());
        f.click("pushButton_lm_sv_ip");
        QFile::copy(song("a.mp3"), music.filePath("d.mp3"));
        drop({music.filePath("d.mp3")});
        QTRY_VERIFY_WITH_TIMEOUT(allEnded(), 30000);
        QCOMPARE(states(), (QStringList{"完成", "完成", "完成", "完成"}));
        QCOMPARE(f.sim->requestsTo("/user/uploadfile").size(), 3);
        const QJsonArray atB = other.requestsTo("/user/uploadfile");
        QCOMPARE(atB.size(), 1);
        QCOMPARE(
            atB[0].toObject().value("parts").toArray()[1].toObject().value("filename").toString(),
            QString("d.mp3"));
        QStringList devices;
        for (int i = 0; i < table()->rowCount(); ++i)
            devices << table()->item(i, 1)->text();
        const QString a = f.address + ":12080";
        QCOMPARE(devices, (QStringList{a, a, a, other.address() + ":12080"}));
    }

    void batchOfFive()
    {
        QFile broken(music.filePath("坏的.mp3"));
        QVERIFY(broken.open(QIODevice::WriteOnly));
        broken.write(QByteArray(20000, 'x'));
        broken.close();
        const QStringList paths = {song("a.mp3"), song("b.mp3"), broken.fileName(),
                                   song("已有.mp3"), song("c.mp3")};
        // At no time more than one encoding or more than one upload.
        int mostEncoding = 0, mostUploading = 0;
        connect(queue(), &UploadQueue::changed, this, [&] {
            int encoding = 0, uploading = 0;
            for (int i = 0; i < queue()->size(); ++i) {
                encoding += queue()->entry(i).state == UploadQueue::State::Encoding;
                uploading += queue()->entry(i).state == UploadQueue::State::Uploading;
            }
            mostEncoding = std::max(mostEncoding, encoding);
            mostUploading = std::max(mostUploading, uploading);
        });
        const int listsBefore = f.sim->requestsTo("/user/listfile").size();
        f.child<QComboBox>("comboBox_upload_bitrate")->setCurrentIndex(1); // 64 kbit/s
        f.prompts.nextFileNames = paths;
        f.click("pushButton_upload_batch");
        QCOMPARE(table()->rowCount(), 5);
        QTRY_VERIFY_WITH_TIMEOUT(allEnded(), 60000);
        const QStringList s = states();
        QCOMPARE(s[0], QString("完成"));
        QCOMPARE(s[1], QString("完成"));
        QVERIFY2(s[2].startsWith("失败：转码失败"), qPrintable(s[2]));
        QCOMPARE(s[3], QString("跳过：机器内已经有了这个音频文件"));
        QCOMPARE(s[4], QString("完成"));
        QCOMPARE(mostEncoding, 1);
        QCOMPARE(mostUploading, 1);
        QCOMPARE(f.sim->requestsTo("/user/uploadfile").size(), 3);
        for (const QString name : {"a", "b", "c"}) {
            const QStringList got = received(name + ".mp3");
            QCOMPARE(got.size(), 1);
            QCOMPARE(deviceFile(name).value("md5").toString(), md5Of(got[0]));
            QVERIFY(decodes(got[0]));
            QCOMPARE(firstFrameBitrateIndex(got[0]), 5);
        }
        // The encodings went with their uploads (and the failed one with its failure).
        QCOMPARE(leftovers(), QStringList());
        // The list is asked for once, at the end; the page's own upload is left as it was.
        QTRY_COMPARE(f.child<QListWidget>("listWidget_filelist")->count(), 4);
        QTest::qWait(200);
        QCOMPARE(f.sim->requestsTo("/user/listfile").size(), listsBefore + 1);
        QVERIFY(f.child("pushButton_upload")->isEnabled());
        QCOMPARE(f.prompts.texts(), QStringList());
    }

    // One file through an upload button and a queue row at once: each encoding has its own
    // output, and each upload sends its own whole file.
    void sameFileThroughAButtonAndTheQueue()
    {
        const QString path = song("同名.mp3", 5);
        f.prompts.nextFileNames << path;
        f.click("pushButton_upload_3");                                    // 32 kbit/s
        f.child<QComboBox>("comboBox_upload_bitrate")->setCurrentIndex(1); // 64 kbit/s
        drop({path});
        QTRY_VERIFY_WITH_TIMEOUT(allEnded(), 60000);
        QTRY_COMPARE_WITH_TIMEOUT(f.prompts.texts(), QStringList{"同名.mp3 上传成功"}, 20000);
        QCOMPARE(states(), QStringList{"完成"});
        // Each upload sent its own whole encoding, at its own bitrate, and neither stays.
        const QStringList got = received("同名.mp3");
        QCOMPARE(got.size(), 2);
        QSet<int> bitrates;
        for (const QString &file : got) {
            QVERIFY2(decodes(file), qPrintable(file));
            bitrates << firstFrameBitrateIndex(file);
        }
        QCOMPARE(bitrates.size(), 2); // 32 and 64 kbit/s
        QTRY_COMPARE(leftovers(), QStringList());
    }

    // Without a device address a row says so and nothing is encoded.
    void noDeviceYet()
    {
        f.window.reset();
        QVERIFY(QFile::remove("ip_sv.ini"));
        QVERIFY(f.open());
        f.child<QComboBox>("comboBox_upload_bitrate")->setCurrentIndex(1);
        drop({song("a.mp3")});
        QTRY_VERIFY_WITH_TIMEOUT(allEnded(), 30000);
        QCOMPARE(states(), QStringList{"跳过：尚未设置设备"});
        QCOMPARE(leftovers(), QStringList());
        QCOMPARE(f.prompts.texts(), QStringList());
    }

    // One rule for "the device took it": a reply without res is taken, res:false is not.
    void uploadReplies_data()
    {
        QTest::addColumn<QByteArray>("body");
        QTest::addColumn<QString>("state");
        QTest::newRow("no res") << QByteArray(R"({"filename":"a.mp3"})") << "完成";
        QTest::newRow("res true") << QByteArray(R"({"res":true,"filename":"a.mp3"})") << "完成";
        QTest::newRow("res false")
            << QByteArray(R"({"res":false,"info":"存储已满"})") << "失败：存储已满";
    }
    void uploadReplies()
    {
        QFETCH(QByteArray, body);
        QFETCH(QString, state);
        // The device answers with this body whatever it receives, so the row's state depends on
        // the reply alone.
        f.sim->canned("/user/uploadfile", body);
        f.child<QComboBox>("comboBox_upload_bitrate")->setCurrentIndex(3); // as they are
        drop({song("a.mp3")});
        QTRY_VERIFY_WITH_TIMEOUT(allEnded(), 30000);
        QCOMPARE(states(), QStringList{state});
    }

    void droppedFilesJoinTheQueue()
    {
        f.child<QComboBox>("comboBox_upload_bitrate")->setCurrentIndex(3); // as they are
        // Both files exist but are empty. They are turned down for their names, so the reason
        // given must not be about reading them.
        for (const char *name : {"ring.wav", ".mp3"}) {
            QFile empty(music.filePath(name));
            QVERIFY(empty.open(QIODevice::WriteOnly));
        }
        // The last path was not created, which is the case of a file that is gone by the time it
        // is read.
        drop({song("a.mp3"), music.filePath("ring.wav"), music.filePath(".mp3"),
              music.filePath("gone.mp3")});
        QTRY_VERIFY_WITH_TIMEOUT(allEnded(), 30000);
        QCOMPARE(states(), (QStringList{"完成", "跳过：不是MP3文件", "跳过：文件名太短",
                                        "失败：文件无法读取"}));
        // With "as they are" the source itself is sent, so its own sum has to arrive.
        QCOMPARE(deviceFile("a").value("md5").toString(), md5Of(song("a.mp3")));
        QCOMPARE(f.sim->requestsTo("/user/uploadfile").size(), 1);
    }

    // What a cancelled row had encoded goes with it: the one on its way to the device and
    // the one waiting for its turn.
    void cancelledEncodingsGo()
    {
        f.sim->setState({{"readPauseMs", 300}}); // each 4 KiB piece of an upload waits
        f.child<QComboBox>("comboBox_upload_bitrate")->setCurrentIndex(1); // 64 kbit/s
        // Long enough that its encoding does not fit in the socket's buffers at once.
        drop({song("cut.mp3", 120), song("a.mp3")});
        QTRY_VERIFY_WITH_TIMEOUT(states()[0].startsWith("上传中") && states()[1] == "等待上传",
                                 30000);
        QCOMPARE(encodedFiles("a.mp3").size(), 1);
        f.click("pushButton_upload_cancelall");
        QCOMPARE(states(), (QStringList{"已取消", "已取消"}));
        f.sim->setState({{"readPauseMs", 0}});
        QTRY_COMPARE(leftovers(), QStringList());
        QTest::qWait(500);
        QVERIFY(deviceFile("cut").isEmpty());
    }

    void cancellingMidQueue()
    {
        stuckEncoder();
        f.sim->setState({{"readPauseMs", 300}}); // each 4 KiB piece of an upload waits
        // A file taken as it is crawls to the device while the next ones are encoded.
        f.child<QComboBox>("comboBox_upload_bitrate")->setCurrentIndex(3);
        drop({song("long.mp3", 20)});
        QTRY_VERIFY(states()[0].startsWith("上传中"));
        f.child<QComboBox>("comboBox_upload_bitrate")->setCurrentIndex(0);
        f.prompts.nextFileNames = QStringList{song("a.mp3"), song("b.mp3"), song("c.mp3")};
        f.click("pushButton_upload_batch");
        QCOMPARE(states().mid(1), (QStringList{"编码中", "等待", "等待"}));
        // Cancelling the upload leaves the encoding alone.
        qobject_cast<QPushButton *>(table()->cellWidget(0, 3))->click();
        QCOMPARE(states(), (QStringList{"已取消", "编码中", "等待", "等待"}));
        QVERIFY(table()->cellWidget(0, 3)->isHidden());
        // Cancelling the encoding moves on to the next file.
        qobject_cast<QPushButton *>(table()->cellWidget(1, 3))->click();
        QCOMPARE(states(), (QStringList{"已取消", "已取消", "编码中", "等待"}));
        const int listsBefore = f.sim->requestsTo("/user/listfile").size();
        f.click("pushButton_upload_cancelall");
        QCOMPARE(states(), (QStringList{"已取消", "已取消", "已取消", "已取消"}));
        QTRY_COMPARE(f.sim->requestsTo("/user/listfile").size(), listsBefore + 1);
        f.sim->setState({{"readPauseMs", 0}});
        QTest::qWait(500);
        QVERIFY(deviceFile("long").isEmpty());
        QCOMPARE(f.sim->requestsTo("/user/listfile").size(), listsBefore + 1);
    }
};

QTEST_MAIN(TestUploadQueue)
#include "tst_uploadqueue.moc"
