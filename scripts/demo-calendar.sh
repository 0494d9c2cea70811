#!/usr/bin/env bash
# Prints the demo school calendar (校历.txt) for the device simulator's demo week, dated from
# the current week as the demo's plans are: the term of 本学期作息, a holiday next Thursday and
# Friday made up on the Saturday after, and this week's exam days (期中考试, Wednesday to Friday).
set -euo pipefail
monday=$(date -d "today - $(($(date +%u) - 1)) days" +%F)
day() { date -d "$monday $1 days" +%F; }
cat <<TEXT
# 演示校历：本学期作息按学期、放假、补班和考试日响铃
学期 $(day -30) $(day +119) 本学期作息
放假 $(day +10) $(day +11)      # 两天假
补班 $(day +12) 周五            # 周六按周五上课
特殊 $(day +2) $(day +4) 期中考试
TEXT
