/*
 * Feeds small roster texts through reading, drawing of seconds and writing, and compares what
 * comes out exactly. Text becomes a Roster through Read, a test sets the seconds itself or has
 * AssignSeconds draw them, and AssignedRoster turns the result into text, which two of the tests
 * read again as a roster to grade. Problems are compared as whole strings with their lines, so a
 * change of wording, order or line counting in the reader shows up here. Before a roster is
 * written, its test asserts that it has no problems. The tests share helpers but no state, so they
 * can run in any order.
 */
#include "class/roster.h"

#include <cstdint>
#include <deque>
#include <string>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

#include "string_bytes.h"

#include "files/problem.h"

namespace {

// The byte source ends with this call while the tests go on using the roster, so nothing in a
// Roster may refer back to the source it was read from.
Roster Read(const std::string& text, RosterUse use) {
  StringBytes bytes(text);
  return ReadRoster(bytes, use);
}

std::vector<std::string> Problems(const Roster& roster) {
  std::vector<std::string> problems;
  for (const Problem& problem : roster.problems) {
    problems.push_back(std::to_string(problem.line) + ": " + problem.message);
  }
  return problems;
}

// One text combines a byte order mark, CRLF line ends, semicolons, a quoted field with the
// separator in it, a blank line and an empty last field, and must still give no problem.
TEST(ReadRosterTest, KeepsEveryColumnAndFindsItsOwn) {
  const Roster roster = Read(
      "\xEF\xBB\xBF"
      "Student ID;NAME;Group;Second\r\n"
      "7;\"Lee; Ann\";A;4294967298\r\n"
      "\r\n"
      "8;Zoë Ünal;B;\r\n",
      RosterUse::kAssign);
  EXPECT_EQ(Problems(roster), std::vector<std::string>{});
  EXPECT_TRUE(roster.byte_order_mark);
  EXPECT_EQ(roster.separator, ';');
  EXPECT_EQ(roster.name_column, 1u);
  EXPECT_EQ(roster.second_column, 3u);
  EXPECT_EQ(roster.id_column, 0u);  // "Student ID", without a column id
  EXPECT_EQ(roster.link_column, kNoColumn);
  ASSERT_EQ(roster.students.size(), 2u);
  EXPECT_EQ(roster.students[0].name, "Lee; Ann");
  EXPECT_EQ(roster.students[0].line, 2);
  EXPECT_TRUE(roster.students[0].has_second);
  // 4294967298 is 2^32 + 2: held in 32 bits it would come back as 2.
  EXPECT_EQ(roster.students[0].second, std::uint64_t{4294967298});
  EXPECT_EQ(roster.students[1].line, 4);
  // With kAssign an empty second is no problem, just one still to be given; with kGrade the same
  // gap is refused, as a case of the next test shows.
  EXPECT_FALSE(roster.students[1].has_second);
  EXPECT_EQ(roster.students[1].fields,
            (std::vector<std::string>{"8", "Zoë Ünal", "B", ""}));
}

TEST(ReadRosterTest, RefusesWhatCannotBeUsedWithItsLine) {
  struct Case {
    const char* name;
    // A std::string, since one case holds a zero byte: it is built with its length, 10, because a
    // bare literal would end at the zero and lose the rest.
    std::string text;
    RosterUse use;
    std::vector<std::string> problems;
  };
  // Lines count from the header as 1. In the case with ids, the two "Ann Lee" pass because ids 1
  // and 4 tell them apart, while "ann_lee" has no id and is refused. In the case of seconds,
  // 4294967301 is 2^32 + 5, so its low 32 bits are those of Ann's 5; "0005" is compared as the
  // number 5 but shown as written; and 9007199254740993 is 2^53 + 1, one past the largest allowed.
  const Case cases[] = {
      {"no column of names", "email,first name\na@x,Ann\n", RosterUse::kAssign,
       {"1: the header has no column of names: name, student, full name, or "
        "first name and last name (its columns: \"email\", \"first name\")"}},
      {"a list of names with a digit is no list", "Ann 2\nBo\n",
       RosterUse::kAssign,
       {"1: the header has no column of names: name, student, full name, or "
        "first name and last name (its columns: \"Ann 2\")"}},
      {"a column twice", "name,Name\nAnn,Bo\n", RosterUse::kAssign,
       {"1: the header has two columns name (1 and 2)"}},
      {"empty", "\n\n", RosterUse::kAssign,
       {"0: the roster is empty: it needs a header with a column name"}},
      {"no students", "name,second\n", RosterUse::kAssign,
       {"0: no students in the roster, only its header"}},
      {"empty names, and names the same in a path told apart by ids",
       "name,id\nAnn Lee,1\n,2\nBo,3\nAnn Lee,4\nann_lee,\nCy,1\n",
       RosterUse::kAssign,
       {"3: the name is empty",
        "6: the name \"ann_lee\" is the same in a path as the name \"Ann "
        "Lee\" on line 2: make the names unique or give each student an id "
        "(a column id)",
        "7: the id \"1\" is also on line 2"}},
      {"the same names without ids", "name\nAnn Lee\n\"Lee, Ann\"\nAnn Lee\n",
       RosterUse::kAssign,
       {"3: the name \"Lee, Ann\" is the same in a path as the name \"Ann "
        "Lee\" on line 2: make the names unique or give each student an id "
        "(a column id)",
        "4: the name \"Ann Lee\" is also on line 2: make the names unique or "
        "give each student an id (a column id)"}},
      {"not UTF-8, or no letter",
       "name\nGr\xF6\xDF""e\n\xC0\xAF\n--\n", RosterUse::kAssign,
       {"2: the name is not UTF-8 text (save the roster as CSV UTF-8)",
        "3: the name is not UTF-8 text (save the roster as CSV UTF-8)",
        "4: the name \"--\" has no letter or digit, only spaces and "
        "punctuation"}},
      {"fields", "name,group\nAnn,A\nBo\nCy,C,x\n", RosterUse::kAssign,
       {"3: the row has 1 fields, the header 2",
        "4: the row has 3 fields, the header 2"}},
      {"bad seconds and the same noise",
       "name,second\nAnn,5\nBo,-1\nCy,1.5\nDi,9007199254740993\nEd,5\n"
       "Fi,4294967301\nGu,0005\n",
       RosterUse::kAssign,
       {"3: the second \"-1\" is not a whole number from 0 to "
        "9007199254740992 (2^53)",
        "4: the second \"1.5\" is not a whole number from 0 to "
        "9007199254740992 (2^53)",
        "5: the second \"9007199254740993\" is not a whole number from 0 to "
        "9007199254740992 (2^53)",
        "6: the second 5 is also on line 2",
        "7: the second 4294967301 draws the same noise as 5 on line 2 (the "
        "same low 32 bits)",
        "8: the second 0005 is also on line 2"}},
      {"grade: no second column", "name\nAnn\n", RosterUse::kGrade,
       {"1: the header has no column second: grade the roster doe-sim-class "
        "assign wrote"}},
      {"grade: a student without a second", "name,second\nAnn,5\nBo,\n",
       RosterUse::kGrade,
       {"3: no second for \"Bo\" (doe-sim-class assign gives one)"}},
      {"not text", std::string("name\nAnn\0\n", 10), RosterUse::kAssign,
       {"2: a zero byte: this is not a text file (save it as CSV)"}},
  };
  for (const Case& c : cases) {
    const Roster roster = Read(c.text, c.use);
    EXPECT_EQ(Problems(roster), c.problems) << c.name;
    // The count is checked apart from the list because the list is cut at kKeptRosterProblems
    // while the count goes on; these cases stay below that limit, so the two agree.
    EXPECT_EQ(roster.problem_count, c.problems.size()) << c.name;
  }
}

TEST(ReadRosterTest, ReadsRostersAsCourseSitesExportThem) {
  // First and last name are joined in that order whichever column comes first, and spaces around a
  // field are dropped. The points row yields no student. A label takes an id only where a name is
  // shared, as in "Lee, Ann (ID 1001)". In the last case the first line is itself a student, since
  // the list has no header.
  const struct {
    const char* site;
    std::string text;
    std::vector<std::string> names;
    std::vector<std::string> ids;  // the first student's
    std::string label;             // the first student's
  } cases[] = {
      {"first and last names, ids by number",
       "First name,Surname,ID number,Email address\nAnn,Lee,s1,a@x\n"
       "Bo, Ma ,s2,b@x\n",
       {"Ann Lee", "Bo Ma"}, {"s1"}, "Ann Lee"},
      {"last name first, a user name and a student id",
       "\"Last Name\",\"First Name\",\"Username\",\"Student ID\"\n"
       "\"Lee\",\"Ann\",\"alee\",\"77\"\n",
       {"Ann Lee"}, {"alee", "77"}, "Ann Lee"},
      {"a gradebook with its points row",
       "Student,ID,SIS User ID,SIS Login ID,Section,Lab 3 (812)\n"
       "    Points Possible,,,,,10\n"
       "\"Lee, Ann\",1001,s1,alee,Sec 1,\n"
       "\"Lee, Ann\",1002,s2,alee2,Sec 1,\n",
       {"Lee, Ann", "Lee, Ann"}, {"1001", "s1", "alee"}, "Lee, Ann (ID 1001)"},
      {"a column name in any case, with spaces", " NAME ,Full name\nAnn,x\n",
       {"Ann"}, {}, "Ann"},
      {"full name", "Full Name,Group\nAnn Lee,A\n", {"Ann Lee"}, {}, "Ann Lee"},
      {"a list of names", "\xEF\xBB\xBF" "Ann Lee\r\nZoë Ünal\r\n",
       {"Ann Lee", "Zoë Ünal"}, {}, "Ann Lee"},
  };
  for (const auto& c : cases) {
    const Roster roster = Read(c.text, RosterUse::kAssign);
    EXPECT_EQ(Problems(roster), std::vector<std::string>{}) << c.site;
    std::vector<std::string> names;
    for (const Student& student : roster.students) names.push_back(student.name);
    EXPECT_EQ(names, c.names) << c.site;
    // EXPECT_EQ lets the test go on after a failure, so without this a roster read as empty would
    // be indexed at 0.
    if (roster.students.empty()) continue;
    EXPECT_EQ(roster.students[0].ids, c.ids) << c.site;
    EXPECT_EQ(roster.students[0].label, c.label) << c.site;
  }
}

// A row that is no student, such as the points row, must come back with the new columns empty, so
// that rows keep their width. A list without a header gains one, its byte order mark stays first,
// and its CRLF becomes LF.
TEST(AssignedRosterTest, WritesBackEveryRowItKeptAndAHeaderToAList) {
  const struct {
    std::string text;
    std::string written;
  } cases[] = {
      {"Student,ID,Lab\n    Points Possible,,10\nAnn,1,\n",
       "Student,ID,Lab,second,link\nPoints Possible,,10,,\n"
       "Ann,1,,5,p.html#second=5&name=Ann\n"},
      {"\xEF\xBB\xBF" "Ann\r\n",
       "\xEF\xBB\xBF" "name,second,link\nAnn,5,p.html#second=5&name=Ann\n"},
  };
  for (const auto& c : cases) {
    Roster roster = Read(c.text, RosterUse::kAssign);
    ASSERT_EQ(roster.problem_count, 0u) << c.text;
    // Sets the number but not has_second, so the writer has to put out second whatever that flag
    // says.
    roster.students[0].second = 5;
    EXPECT_EQ(AssignedRoster(roster, "p.html", LinkPages::kReplace), c.written);
  }
}

TEST(ReadRosterTest, ManyStudentsOfOneNameAreToldApartByIdsAtOnce) {
  // Each student of a name is compared with the others at once, not one
  // by one: the largest roster of one name is read in the time of any.
  std::string text = "name,id\n";
  for (std::size_t i = 0; i + 1 < kMaxStudents; ++i) {
    text += "Cy Ng," + std::to_string(i) + "\n";
  }
  text += "Cy Ng,\n";
  const Roster roster = Read(text, RosterUse::kAssign);
  EXPECT_EQ(Problems(roster),
            std::vector<std::string>{
                std::to_string(kMaxStudents + 1) +
                ": the name \"Cy Ng\" is also on line 2: make the names "
                "unique or give each student an id (a column id)"});
  EXPECT_EQ(roster.students.front().label, "Cy Ng (id 0)");
}

TEST(ReadRosterTest, KeepsTenProblemsAndCountsTheRest) {
  std::string text = "name\n";
  // Each round adds two lines but must count as one problem: 25 rounds give 25, not 50.
  for (int i = 0; i < 25; ++i) text += ",\n-\n";
  const Roster roster = Read(text, RosterUse::kAssign);
  EXPECT_EQ(roster.problems.size(), kKeptRosterProblems);
  EXPECT_EQ(roster.problem_count, 25u);
}

TEST(ReadRosterTest, StopsAtTooManyStudents) {
  std::string text = "name\n";
  // The <= makes one student too many, on line kMaxStudents + 2 after the header, and that is the
  // line reported. The names all differ, so no other problem joins it.
  for (std::size_t i = 0; i <= kMaxStudents; ++i) {
    text += "s" + std::to_string(i) + "\n";
  }
  const Roster roster = Read(text, RosterUse::kAssign);
  EXPECT_EQ(Problems(roster),
            std::vector<std::string>{
                std::to_string(kMaxStudents + 2) +
                ": the roster has more than 100000 students"});
}

TEST(AssignSecondsTest, DrawsAgainUntilTheNoiseIsAStudentsOwn) {
  const std::uint64_t now = 1797327000;
  const std::uint64_t year = 365 * 86400;
  const std::uint64_t base = now - year;
  // Ann's second draws the noise of base + 100, 2^32 seconds later.
  const std::uint64_t ann = base + 100 + (std::uint64_t{1} << 32);
  Roster roster = Read("name,second\nAnn," + std::to_string(ann) +
                           "\nBo,\nCy,\nDi,\n",
                       RosterUse::kAssign);
  ASSERT_EQ(roster.problem_count, 0u);
  // 100 is Ann's noise; 200 comes twice.
  std::deque<std::uint64_t> draws = {100, 200, 200, 100, 300, 400};
  std::vector<std::pair<std::uint64_t, std::uint64_t>> ranges;
  AssignSeconds(roster, now,
                [&](std::uint64_t first, std::uint64_t last) {
                  ranges.emplace_back(first, last);
                  const std::uint64_t second = first + draws.front();
                  draws.pop_front();
                  return second;
                });
  // All six draws used means that each clash cost exactly one more draw.
  EXPECT_TRUE(draws.empty());
  // Draws made again get the same range as first ones: the year before now, both ends included, so
  // now itself cannot be drawn.
  for (const auto& range : ranges) {
    EXPECT_EQ(range, std::make_pair(base, now - 1));
  }
  EXPECT_EQ(roster.students[0].second, ann);
  EXPECT_EQ(roster.students[1].second, base + 200);
  EXPECT_EQ(roster.students[2].second, base + 300);
  EXPECT_EQ(roster.students[3].second, base + 400);
  // A clock of less than a year: the first year.
  Roster early = Read("name\nAnn\n", RosterUse::kAssign);
  // 1000 less a year would wrap round in unsigned arithmetic, so the range has to start at 0
  // instead. Returning last shows that the upper end may itself be given out.
  AssignSeconds(early, 1000, [&](std::uint64_t first, std::uint64_t last) {
    EXPECT_EQ(std::make_pair(first, last), std::make_pair(std::uint64_t{0}, year - 1));
    return last;
  });
  EXPECT_EQ(early.students[0].second, year - 1);
}

TEST(AssignedRosterTest, LinksAndQuotesAsTheReaderReadsThemBack) {
  // Encoding goes byte by byte over UTF-8, so ë becomes the two bytes %C3%AB. Letters, digits and
  // - . _ ~ stay as they are; the apostrophe does not.
  EXPECT_EQ(PercentEncode("Zoë Li-O'Neil_~.x&y=#%/"),
            "Zo%C3%AB%20Li-O%27Neil_~.x%26y%3D%23%25%2F");
  EXPECT_EQ(Link("https://example.org/doe-sim.html", 42, "王芳"),
            "https://example.org/doe-sim.html#second=42&name=%E7%8E%8B%E8%8A%B3");
  Roster roster = Read(
      "name\tnote\tlink\n"
      "\"Lee, Ann\"\t\" said \"\"hi\"\"; left \"\told\n",
      RosterUse::kAssign);
  ASSERT_EQ(roster.problem_count, 0u);
  roster.students[0].second = 7;
  const std::string text =
      AssignedRoster(roster, "p.html", LinkPages::kReplace);
  // The link column that was there is filled in place, and the missing second column is added at
  // the end. The note lost its outer spaces when read, and its inner quotes are doubled again.
  // "Lee, Ann" is quoted although tabs separate the fields here.
  EXPECT_EQ(text,
            "name\tnote\tlink\tsecond\n"
            "\"Lee, Ann\"\t\"said \"\"hi\"\"; left\"\t"
            "p.html#second=7&name=Lee%2C%20Ann\t7\n");
  // Read back: the same fields, the same separator.
  const Roster again = Read(text, RosterUse::kGrade);
  ASSERT_EQ(again.problem_count, 0u);
  EXPECT_EQ(again.separator, '\t');
  EXPECT_EQ(again.students[0].fields,
            (std::vector<std::string>{"Lee, Ann", "said \"hi\"; left",
                                      "p.html#second=7&name=Lee%2C%20Ann",
                                      "7"}));
}

TEST(AssignedRosterTest, EachLinkKeepsItsPageUnlessOneIsGiven) {
  Roster roster = Read(
      "name,link\n"
      "Ann,https://example.org/a/doe-sim.html#second=1&name=Ann\n"
      "Bo,\n"
      "Cy,https://example.org/c.html\n"
      "Di,#second=4&name=Di\n",
      RosterUse::kAssign);
  ASSERT_EQ(roster.problem_count, 0u);
  // Seconds 10 to 13 differ from the 1 and 4 in the old links, so a link left as it was would
  // show.
  for (std::size_t s = 0; s < roster.students.size(); ++s) {
    roster.students[s].second = 10 + s;
  }
  // With kKeep the part of the old link before # is kept and the rest made anew. Bo's empty link
  // and Di's, which starts with #, name no page, so they get p.html in both modes.
  const struct {
    LinkPages pages;
    std::vector<std::string> links;
  } cases[] = {
      {LinkPages::kKeep,
       {"https://example.org/a/doe-sim.html#second=10&name=Ann",
        "p.html#second=11&name=Bo",
        "https://example.org/c.html#second=12&name=Cy",
        "p.html#second=13&name=Di"}},
      {LinkPages::kReplace,
       {"p.html#second=10&name=Ann", "p.html#second=11&name=Bo",
        "p.html#second=12&name=Cy", "p.html#second=13&name=Di"}},
  };
  for (const auto& c : cases) {
    // Reading with kGrade also checks that each row was written with its second, since a student
    // without one would be a problem.
    const Roster again =
        Read(AssignedRoster(roster, "p.html", c.pages), RosterUse::kGrade);
    ASSERT_EQ(again.problem_count, 0u);
    std::vector<std::string> links;
    for (const Student& student : again.students) {
      links.push_back(student.fields[again.link_column]);
    }
    EXPECT_EQ(links, c.links)
        << (c.pages == LinkPages::kKeep ? "kept" : "given");
    // The page shows each student's link as the roster it saves has it.
    std::vector<std::string> shown;
    for (const Student& student : roster.students) {
      shown.push_back(StudentLink(roster, student, "p.html", c.pages));
    }
    EXPECT_EQ(shown, c.links)
        << (c.pages == LinkPages::kKeep ? "kept" : "given");
  }
}

}  // namespace
