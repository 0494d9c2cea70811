// Device file names, upload checks, and how tasks are listed.
#include "deviceapi/listreply.h"
#include "files/devicefilename.h"
#include "plans/tasktext.h"
#include "support/ignoredleaks.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QtTest>

// Checks reply parsing, device file names, upload rules and task texts by calling plain functions,
// with no window or device involved. Qt Test runs each private slot, and a slot with a _data twin
// once per row of that table. The reply tests send the same bytes down two paths, the one-pass
// readers and QJsonDocument, and demand equal results; a reader whose read flag is false has
// declined the body. The remaining tests compare against values written out in the rows. No slot
// relies on another having run before it.
class TestTaskText : public QObject
{
    Q_OBJECT
private slots:
    // The one-pass reader of a task list reads every field as the document reader does, odd
    // values included; bodies it does not take are left to the document reader.
    void listRepliesReadAsDocuments_data()
    {
        // A row holds just the task element; the test wraps it in a full reply. The column name
        // must match the QFETCH variable, since Qt looks it up by that name at run time.
        QTest::addColumn<QByteArray>("task");
        QTest::newRow("plain") << QByteArray(
            "{\"id\":1,\"plantid\":2,\"name\":\"早操\",\"starttime\":"
            "\"08:00:00\",\"endtime\":\"08:10:00\",\"task_status\":"
            "1,\"iswaring\":true,\"isplaying\":false}");
        QTest::newRow("texts as numbers and numbers as texts")
            << QByteArray("{\"plantid\":\"2\",\"name\":7,\"starttime\":null,\"task_status\":\"1\","
                          "\"iswaring\":1,\"isplaying\":\"true\"}");
        // Neither 2.5 nor 1e300 is a whole number that fits an int, so this row pins down that
        // both paths fall back in the same way.
        QTest::newRow("fractions and huge numbers")
            << QByteArray("{\"plantid\":2.5,\"task_status\":1e300,\"name\":\"x\"}");
        // 2.0 is a whole value, so it must find plan 2 just as a plain 2 would, although it is
        // written with a fraction.
        QTest::newRow("integral double") << QByteArray("{\"plantid\":2.0,\"task_status\":3.0}");
        // The @ words are part of the name here. They must come out the same on both paths, as
        // must the decoded quote and é.
        QTest::newRow("escapes and placeholders")
            << QByteArray("{\"plantid\":2,\"name\":\"a\\\"b\\u00e9 @name @endtime\"}");
        // toObject() turns an array element into an empty object, so the reader has to deliver one
        // task of default values and not skip the element. Skipping it would shift later tasks
        // against their objects.
        QTest::newRow("not an object") << QByteArray("[1,2]");
        QTest::newRow("empty object") << QByteArray("{}");
    }
    void listRepliesReadAsDocuments()
    {
        QFETCH(QByteArray, task);
        const QByteArray body = "{\"res\":true,\"info\":\"好\",\"list\":[" + task + "]}";
        const QJsonObject reply = QJsonDocument::fromJson(body).object();
        // Only plan 2 exists, so a task shows 上课 only if its plantid was read as 2; any other
        // reading gives a different text.
        const QMap<int, QJsonObject> plans{{2, QJsonObject{{"name", "上课"}}}};
        const TaskListReply read = readTaskList(body);
        QVERIFY(read.read);
        QCOMPARE(read.info, QString("好"));
        QCOMPARE(read.tasks.size(), 1);
        const QJsonObject object = reply.value("list").toArray().at(0).toObject();
        // Both forms are compared because the short one leaves out the status marks, so a wrongly
        // read flag could show up in the detailed text alone.
        for (bool detailed : {true, false})
            QCOMPARE(taskListText(read.tasks[0], plans, detailed),
                     taskListText(object, plans, detailed));
        QCOMPARE(taskListColor(read.tasks[0]), taskListColor(object));
        // objects runs parallel to tasks: index i in both stands for the same list element, and
        // the kept object must equal the whole parsed one, unread members included.
        QCOMPARE(read.objects->at(0), object);
    }

    void fileListsReadAsDocuments_data()
    {
        QTest::addColumn<QByteArray>("body");
        QTest::newRow("two files") << QByteArray(
            "{\"filelist\":[{\"utf8name\":\"铃\",\"base64name\":\"6ZOD.mp3\"},{\"utf8name\":5}]}");
        QTest::newRow("no list") << QByteArray("{\"res\":true}");
        // An odd filelist is no reason to decline: read must still be true, and hasList must say
        // whatever fileListOf says for the same document.
        QTest::newRow("list of another type") << QByteArray("{\"filelist\":{}}");
        QTest::newRow("empty list") << QByteArray("{\"filelist\":[]}");
    }
    void fileListsReadAsDocuments()
    {
        QFETCH(QByteArray, body);
        const FileListReply read = readFileList(body);
        const FileListReply reference = fileListOf(QJsonDocument::fromJson(body).object());
        QVERIFY(read.read);
        // The number of files is 0 both for a missing list and for an empty one, so hasList needs
        // a comparison of its own.
        QCOMPARE(read.hasList, reference.hasList);
        // QCOMPARE leaves the function when it fails, so equal sizes here are what keep the
        // indexing of reference.files below in range.
        QCOMPARE(read.files.size(), reference.files.size());
        for (int i = 0; i < read.files.size(); ++i) {
            QCOMPARE(read.files[i].utf8name, reference.files[i].utf8name);
            QCOMPARE(read.files[i].base64name, reference.files[i].base64name);
        }
    }

    // Which value of a name given twice a QJsonObject keeps depends on the object's size (the
    // last in a small one, either in a large one), so a body that names a member the reader
    // reads twice is left to the document reader; what a reader takes, it reads as the document
    // does. A row must show the task its menu acts on.
    void duplicateMembersReadAsDocuments_data()
    {
        QTest::addColumn<QByteArray>("body");
        // The two flags are the expected refusals, one per reader, as each looks only at its own
        // members. A doubled list stops the task reader while the file reader still takes the same
        // body, and a doubled filelist does the reverse.
        QTest::addColumn<bool>("tasksLeft");
        QTest::addColumn<bool>("filesLeft");
        QTest::newRow("two lists")
            << QByteArray("{\"list\":[{\"id\":1,\"name\":\"A\"}],\"info\":\"x\","
                          "\"list\":[{\"id\":2,\"name\":\"B\"},{\"id\":3,\"name\":\"C\"}]}")
            << true << false;
        QTest::newRow("a list, then no list")
            << QByteArray("{\"list\":[{\"name\":\"A\"}],\"list\":null}") << true << false;
        QTest::newRow("two infos")
            << QByteArray("{\"info\":\"旧\",\"list\":[],\"info\":\"新\"}") << true << false;
        QTest::newRow("a task field twice")
            << QByteArray("{\"list\":[{\"name\":\"A\",\"plantid\":1,\"name\":\"B\",\"plantid\":2,"
                          "\"task_status\":1,\"task_status\":0,\"iswaring\":true,"
                          "\"iswaring\":false}]}")
            << true << false;
        // Seventeen members: here the document keeps the first of the two.
        QTest::newRow("a task field twice in a large task")
            << QByteArray("{\"res\":true,\"list\":[{\"id\":1,\"plantid\":1,\"name\":\"早铃\","
                          "\"playmode\":0,\"starttime\":\"07:30:00\",\"endtime\":\"07:35:00\","
                          "\"task_status\":1,\"mask\":\"1111100\",\"fenqu\":\"111111\","
                          "\"files\":\"a\",\"task_status\":1,\"mask\":\"1111100\","
                          "\"fenqu\":\"111111\",\"files\":\"b\",\"iswaring\":false,"
                          "\"isplayies\":\"\",\"iswaring\":true}]}")
            << true << false;
        QTest::newRow("an escaped name and its plain twin")
            << QByteArray("{\"list\":[{\"n\\u0061me\":\"A\",\"name\":\"B\",\"n\\u0061me\":\"C\"}]}")
            << true << false;
        // A repeated mask has no bearing on the fields read, so neither reader declines. Refusing
        // every duplicate would be stricter than these rows ask for.
        QTest::newRow("a member the reader does not read, twice")
            << QByteArray("{\"list\":[{\"name\":\"A\",\"mask\":\"1\",\"mask\":\"0\"}]}") << false
            << false;
        QTest::newRow("two file lists")
            << QByteArray("{\"filelist\":[{\"utf8name\":\"a\"}],\"filelist\":[{\"utf8name\":\"b\","
                          "\"base64name\":\"Yg==.mp3\"}]}")
            << false << true;
        QTest::newRow("a file name twice")
            << QByteArray("{\"filelist\":[{\"utf8name\":\"b\",\"base64name\":\"Yg==.mp3\","
                          "\"utf8name\":\"c\"}]}")
            << false << true;
        QTest::newRow("a file list, then another type")
            << QByteArray("{\"filelist\":[{\"utf8name\":\"a\"}],\"filelist\":7}") << false << true;
    }
    void duplicateMembersReadAsDocuments()
    {
        QFETCH(QByteArray, body);
        QFETCH(bool, tasksLeft);
        QFETCH(bool, filesLeft);
        // Qt's JSON parser loses the earlier value of a member given twice when it holds
        // objects: the library's leak, not ours.
        const IgnoredLeaks libraryLeaks;
        const QJsonObject document = QJsonDocument::fromJson(body).object();
        const TaskListReply tasks = readTaskList(body);
        const TaskListReply taskReference = taskListOf(document);
        QCOMPARE(!tasks.read, tasksLeft);
        // A declined body must leave nothing half-read behind: info is empty and the task count is
        // 0, even where a first list had already been passed before the second one turned up.
        QCOMPARE(tasks.info, tasksLeft ? QString() : taskReference.info);
        QCOMPARE(tasks.tasks.size(), tasksLeft ? 0 : taskReference.tasks.size());
        // With no plans at all, the text takes its no-plan form whatever the plantid is.
        const QMap<int, QJsonObject> plans;
        for (int i = 0; i < tasks.tasks.size(); ++i) {
            QCOMPARE(taskListText(tasks.tasks[i], plans, true),
                     taskListText(taskReference.tasks[i], plans, true));
            QCOMPARE(taskListColor(tasks.tasks[i]), taskListColor(taskReference.tasks[i]));
            // The row's menu acts on the object kept for it.
            QCOMPARE(tasks.objects->at(i).value("name").toString(), tasks.tasks[i].name);
        }
        const FileListReply files = readFileList(body);
        const FileListReply fileReference = fileListOf(document);
        QCOMPARE(!files.read, filesLeft);
        // A reader that declined must also report hasList as false, so that its result cannot pass
        // for a real list.
        QCOMPARE(files.hasList, !filesLeft && fileReference.hasList);
        QCOMPARE(files.files.size(), filesLeft ? 0 : fileReference.files.size());
        for (int i = 0; i < files.files.size(); ++i) {
            QCOMPARE(files.files[i].utf8name, fileReference.files[i].utf8name);
            QCOMPARE(files.files[i].base64name, fileReference.files[i].base64name);
        }
    }

    void bodiesLeftToTheDocumentReader_data()
    {
        // Each body goes to both readers and both must refuse it, which is why several rows carry
        // a list and a filelist together.
        QTest::addColumn<QByteArray>("body");
        QTest::newRow("empty") << QByteArray();
        QTest::newRow("top-level array") << QByteArray("[]");
        QTest::newRow("not JSON") << QByteArray("<html>");
        // The first task's name is complete when the input ends, yet the reply must not count as
        // read.
        QTest::newRow("cut short") << QByteArray("{\"list\":[{\"name\":\"a\"");
        // Numbers too small for a double: Qt refuses the whole document, simdjson reads 0.
        QTest::newRow("a number too small for a double")
            << QByteArray("{\"list\":[{\"name\":\"a\",\"plantid\":1e-400}],\"filelist\":[]}");
        // The number sits in a member that neither reader uses. It still has to be noticed,
        // because the document reader's verdict covers the whole body.
        QTest::newRow("a tiny number in a member not read")
            << QByteArray("{\"id\":[{\"x\":-2e-324}],\"list\":[],\"filelist\":[]}");
        // The value is 1 in the 401st decimal place, about 1e-401. With no e in the text, looking
        // for large negative exponents would not find it.
        QTest::newRow("a tiny number without an exponent")
            << "{\"list\":[],\"filelist\":[],\"id\":0." + QByteArray(400, '0') + "1}";
        // A text opening with a byte order mark: Qt keeps it when the string holds an escape.
        QTest::newRow("texts opening with an escaped BOM")
            << QByteArray("{\"info\":\"\\uFEFF好\",\"list\":[],"
                          "\"filelist\":[{\"utf8name\":\"\\uFEFFa\"}]}");
        QTest::newRow("a raw BOM before an escape")
            << QByteArray("{\"list\":[{\"name\":\"\xEF\xBB\xBF\\n\"}],"
                          "\"filelist\":[{\"base64name\":\"\xEF\xBB\xBF\\t\"}]}");
        QTest::newRow("a number and a refusal as text opening with a BOM")
            << QByteArray("{\"res\":\"\\uFEFFfalse\",\"list\":[{\"task_status\":\"\\uFEFF1\"}],"
                          "\"filelist\":[{\"utf8name\":\"\\uFEFF\"}]}");
    }
    void bodiesLeftToTheDocumentReader()
    {
        QFETCH(QByteArray, body);
        QVERIFY(!readTaskList(body).read);
        QVERIFY(!readFileList(body).read);
    }

    void deviceNames_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("encoded");
        QTest::newRow("ascii") << "song"
                               << "c29uZw==.mp3";
        // Base64 of this name contains a slash, which cannot stand in a file name, so it is
        // written as @: 5bm/ becomes 5bm@. The name's own .mp3 is encoded with the rest and a
        // second, plain .mp3 is appended.
        QTest::newRow("slash in base64") << "广播操.mp3"
                                         << "5bm@5pKt5pONLm1wMw==.mp3";
        QTest::newRow("quotes and blanks") << "a \"b\" 'c'.mp3"
                                           << "YSAiYiIgJ2MnLm1wMw==.mp3";
        QTest::newRow("emoji") << "🎵.mp3"
                               << "8J+OtS5tcDM=.mp3";
        QTest::newRow("empty") << ""
                               << ".mp3";
    }
    void deviceNames()
    {
        QFETCH(QString, name);
        QFETCH(QString, encoded);
        QCOMPARE(encodeDeviceName(name), encoded);
        // Encoding must be reversible for each row, the empty name included, which becomes a bare
        // .mp3 and decodes to nothing again.
        QCOMPARE(decodeDeviceName(encoded), name);
    }

    void undecodableNames_data()
    {
        QTest::addColumn<QString>("deviceName");
        QTest::addColumn<QString>("shown");
        // The length 5 is passed explicitly; without it QByteArray would stop at the NUL and the
        // row would hold just ab from the start.
        QTest::newRow("stops at NUL")
            << QString::fromLatin1(QByteArray("ab\0cd", 5).toBase64()) + ".mp3"
            << "ab";
        QTest::newRow("not base64") << "!!!###.mp3"
                                    << "";
        // Two characters cannot hold the four of .mp3, so cutting off the extension must not run
        // out of range or hand back the input.
        QTest::newRow("shorter than the extension") << "ab"
                                                    << "";
        // The expected text goes through QString::fromUtf8 too, so the row asks for Qt's own
        // handling of bad bytes and does not spell out the replacement characters.
        QTest::newRow("invalid utf8")
            << QString::fromLatin1(QByteArray("\xff\xfe").toBase64()) + ".mp3"
            << QString::fromUtf8("\xff\xfe");
    }
    void undecodableNames()
    {
        QFETCH(QString, deviceName);
        QFETCH(QString, shown);
        QCOMPARE(decodeDeviceName(deviceName), shown);
    }

    void uploadableNames_data()
    {
        // No files are created for these paths, so the answer has to come from the name alone.
        QTest::addColumn<QString>("path");
        QTest::addColumn<bool>("ok");
        QTest::newRow("mp3") << "/music/song.mp3" << true;
        QTest::newRow("upper case") << "/music/song.MP3" << true;
        QTest::newRow("mixed case") << "song.mP3" << true;
        QTest::newRow("wav") << "/music/song.wav" << false;
        QTest::newRow("bare extension") << "/music/.mp3" << false;
        // The shortest name accepted: one character plus the four of .mp3. The bare extension
        // above falls one short.
        QTest::newRow("five characters") << "a.mp3" << true;
        QTest::newRow("cancelled") << "" << false;
    }
    void uploadableNames()
    {
        QFETCH(QString, path);
        QFETCH(bool, ok);
        QCOMPARE(isUploadableMp3(path), ok);
    }

    void encoderCommandLine()
    {
        // The path with a blank stays a single list element, so it needs no quoting. The bitrate
        // text follows -b and the output path follows -o; swapping elements would change what an
        // option applies to.
        QCOMPARE(encoderArguments("/m/a b.mp3", "64", "./audiofile/x.mp3"),
                 (QStringList{"/m/a b.mp3", "--resample", "44.1", "-b", "64", "--id3v1-only",
                              "--cbr", "-o", "./audiofile/x.mp3"}));
    }

    void listText_data()
    {
        QTest::addColumn<QJsonObject>("task");
        QTest::addColumn<bool>("detailed");
        QTest::addColumn<QString>("text");
        QTest::addColumn<QColor>("colour");
        const QJsonObject base{{"plantid", 2},
                               {"name", "早读"},
                               {"starttime", "07:30:00"},
                               {"endtime", "07:50:00"},
                               {"task_status", 1}};
        // Copies base for each row and then inserts, so base itself stays unchanged. Inserting an
        // existing key replaces its value: task_status 0 takes the place of 1.
        auto with = [&base](std::initializer_list<QPair<QString, QJsonValue>> extra) {
            QJsonObject o = base;
            for (const auto &e : extra)
                o.insert(e.first, e.second);
            return o;
        };
        // A default QColor is invalid and stands for a row without a special colour.
        QTest::newRow("plain") << base << true << "[上课][07:30:00]-[07:50:00]【早读】" << QColor();
        // Both marks appear in the text, alarm first, but a row has one colour and the alarm's red
        // wins over the green of playing.
        QTest::newRow("alarm and playing")
            << with({{"iswaring", true}, {"isplaying", true}}) << true
            << "[上课][07:30:00]-[07:50:00]【早读】-[报警任务]-[播放中]" << QColor(255, 0, 0);
        QTest::newRow("playing") << with({{"isplaying", true}}) << true
                                 << "[上课][07:30:00]-[07:50:00]【早读】-[播放中]"
                                 << QColor(0, 255, 0);
        QTest::newRow("disabled") << with({{"task_status", 0}}) << true
                                  << "[上课][07:30:00]-[07:50:00]【早读】-[禁用]"
                                  << QColor(172, 111, 132);
        QTest::newRow("no such plan") << with({{"plantid", 9}}) << true
                                      << "[无所属方案][07:30:00]-[07:50:00]【早读】" << QColor();
        // The short form drops the alarm and disabled marks, while the colour is still worked out
        // from the task. Red here also shows that an alarm outranks the disabled colour.
        QTest::newRow("all tasks: short")
            << with({{"iswaring", true}, {"task_status", 0}}) << false
            << "[上课][07:30:00]-[07:50:00]【早读】" << QColor(255, 0, 0);
        // A number sent as text reads as the number (the week view reads it so too).
        QTest::newRow("wrong types") << QJsonObject{{"plantid", "2"}, {"name", 5}} << true
                                     << "[上课][]-[]【】-[禁用]" << QColor(172, 111, 132);
        // The blank before 2 must not stop the plan from being found, and the text 0 counts as
        // disabled. The missing times leave empty brackets.
        QTest::newRow("numbers as text")
            << QJsonObject{{"plantid", " 2"}, {"name", "早读"}, {"task_status", "0"}} << true
            << "[上课][]-[]【早读】-[禁用]" << QColor(172, 111, 132);
    }
    void listText()
    {
        QFETCH(QJsonObject, task);
        QFETCH(bool, detailed);
        QFETCH(QString, text);
        QFETCH(QColor, colour);
        const QMap<int, QJsonObject> plans{{2, QJsonObject{{"id", 2}, {"name", "上课"}}}};
        QCOMPARE(taskListText(task, plans, detailed), text);
        QCOMPARE(taskListColor(task), colour);
    }

    void taskFilePieces()
    {
        // An empty field yields one empty piece, not an empty list, so code that loops over the
        // pieces still sees one entry.
        QCOMPARE(taskFiles(""), QStringList{""});
        // Three separators give four pieces. Empty ones are kept, so a piece's position matches
        // its place in the field.
        QCOMPARE(taskFiles("a.mp3||b.mp3|"), (QStringList{"a.mp3", "", "b.mp3", ""}));
        // The extension is appended after decoding, so even an empty piece shows as .mp3.
        QCOMPARE(taskFileDisplayName(""), QString(".mp3"));
        QCOMPARE(taskFileDisplayName("5bm@5pKt5pON.mp3"), QString("广播操.mp3"));
    }

    void bits()
    {
        // The first flag becomes the leftmost character, so the text reads in list order and not
        // as a binary number with its lowest bit last.
        QCOMPARE(bitsText({true, false, false, false, false, false, true}), QString("1000001"));
        QVERIFY(bitSet("11", 1));
        // Positions count from 0, so 2 lies just past the end of 11 and must read as unset instead
        // of reaching outside the text.
        QVERIFY(!bitSet("11", 2));
        // Any character other than 1 counts as unset.
        QVERIFY(!bitSet("1x1", 1));
    }
};

// Runs the slots under a QCoreApplication, so no display is needed; QColor is a plain value and
// works without one. The moc include below is required because a class with Q_OBJECT is defined in
// this source file.
QTEST_GUILESS_MAIN(TestTaskText)
#include "tst_tasktext.moc"
